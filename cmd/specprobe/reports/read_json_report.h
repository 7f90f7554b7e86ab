#pragma once
// A JSON report of the test command, read back: matrix -from takes an
// implementation's results from one made on another machine.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "probekit/error.h"
#include "probekit/runner.h"

namespace specprobe {

struct JSONReport {
  std::string version;  // "specprobe v2.1.0"
  std::string toml;     // "1.0.0"
  std::string corpus;   // the corpus identity (probekit::CorpusIdentity)
  std::vector<std::string> decoder;
  std::optional<std::vector<std::string>> encoder;  // none: the run had no encoder
  // The tallies as reported, and the records in the report's order with
  // what a result is: path, skipped, failure, output, output_from_stderr and
  // stderr. Input and expected answer are the corpus's and are not kept.
  probekit::Tests tests;
  // Read in part: it holds more records than the reader was to keep.
  bool tooManyTests = false;
};

// Reads the report at path as a stream (report_stream.h), keeping what a
// result is and at most maxTests records. A file that cannot be read, is not
// JSON, holds more records, or is not a JSON report of the test command is
// an error that names path and says which; with more records, out still
// has the report's version and TOML version when it names them first.
probekit::Error readJSONReport(const std::string& path, size_t maxTests, JSONReport& out);

// The same for the text of a report, without a limit of records; errors do
// not name a file.
probekit::Error parseJSONReport(std::string_view text, JSONReport& out);

}  // namespace specprobe
