#pragma once
// A JSON report of the test command read as a stream (matrix -from,
// -rerun): what its readers need is kept as it comes, the texts, counts and
// command lines of the top level and, of every record, the members that
// make a result; everything else is read past without being held. Whether
// what was kept makes a report is for the reader to judge.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "probekit/error.h"

namespace specprobe {

// One member as read.
struct StreamValue {
  // Words: an array of strings; List: the array of "tests".
  enum class Kind { Missing, Null, Bool, Count, String, Words, List, Other };
  Kind kind = Kind::Missing;
  bool boolean = false;
  int64_t count = 0;               // an integer from 0 to the largest 64-bit one
  std::string text;                // cut to kKeptReportText
  std::vector<std::string> words;  // an array of strings only

  bool is(Kind k) const { return kind == k; }
};

// A record of "tests": an object (or not) with the members of a result.
struct StreamRecord {
  bool object = false;
  StreamValue path, skipped, failure, output, outputFromStderr, stderrText;
};

struct StreamReport {
  // Why the document was not read to its end; empty when it was. JSON says
  // whether it is the JSON reader's message (the document is not JSON), or
  // what makes it no report before it ends ("a single value is longer than
  // 8 MiB", "it holds more than 900 tests").
  std::string fault;
  bool faultOfJSON = false;
  bool tooManyRecords = false;  // the fault: more records than the limit

  bool object = false;  // the document is a JSON object
  // Members of the top level, by name; those not asked for are Missing.
  StreamValue version, toml, corpus, decoder, encoder, implementations, tests;
  StreamValue passedValid, passedEncoder, passedInvalid, failedValid, failedEncoder, failedInvalid,
      skipped;
  std::vector<StreamRecord> records;  // when "tests" is an array
};

// What a text of a record keeps: more than a run keeps of any text, so that
// the texts of our own reports come back whole.
inline constexpr size_t kKeptReportText = size_t{64} << 10;

struct StreamLimits {
  // The most records read; more is a fault ("it holds more than N tests").
  size_t records = SIZE_MAX;
  // When set, each record is handed over as soon as it is read, and not
  // kept in StreamReport::records.
  std::function<void(StreamRecord&)> each;
  // The longest single value (or stretch between two): a report whose one
  // text is longer is refused before the JSON reader, which holds a text
  // twice while it reads it, holds more. The texts of our reports are cut
  // to 16 KiB; the longest, a key path, stays below 1 MiB.
  size_t value = size_t{8} << 20;
};

// Reads the report at path (a FIFO waits for its writer: openInput). The
// error is the file's, "open PATH: ..." or "read PATH: ..."; a document
// that is not read to its end has its fault.
probekit::Error readReportStream(const std::string& path, const StreamLimits& limits,
                                 StreamReport& out);

// The same for a text, which has no error but a fault.
void parseReportStream(std::string_view text, const StreamLimits& limits, StreamReport& out);

}  // namespace specprobe
