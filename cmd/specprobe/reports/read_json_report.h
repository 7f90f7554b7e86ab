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
};

// A report of the whole corpus is about a megabyte; one that holds the
// start of a flood for every test stays far below this.
inline constexpr size_t kMaxJSONReport = size_t{512} << 20;

// Reads the report at path. A file that cannot be read, is larger than
// kMaxJSONReport, is not JSON, or is not a JSON report of the test command
// is an error that names path and says which.
probekit::Error readJSONReport(const std::string& path, JSONReport& out);

// The same for the text of a report; errors do not name a file.
probekit::Error parseJSONReport(std::string_view text, JSONReport& out);

}  // namespace specprobe
