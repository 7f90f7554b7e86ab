#pragma once
// -rerun REPORT.json: only the tests that failed in an earlier JSON report
// of the test command run again.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "probekit/error.h"
#include "probekit/runner.h"

namespace specprobe {

// A report is read as a stream, keeping only the names of its failed tests;
// a single value longer than this is no report of ours (even one that lists
// every test with its output stays far below it).
inline constexpr size_t kMaxRerunReport = size_t{64} << 20;

struct RerunReport {
  std::string toml;                 // the TOML version of its run
  std::vector<std::string> failed;  // the names of its failed tests, in its order
};

// Reads a JSON report of the test command; a file that is not one is an
// error that says what it lacks.
probekit::Error readRerunReport(const std::string& path, RerunReport& out);
probekit::Error parseRerunReport(const std::string& path, std::string_view document,
                                 RerunReport& out);

// Narrows r (settled) to the report's failed tests: those of r's version
// that the -run patterns already in r select (all without -run), leaving out
// encoder tests without an encoder. A report in which no test failed leaves
// r as it is and gives the note that says so: there is nothing to run, which
// is no failure. A report of another TOML version, or failed tests of which
// none can run here, is an error.
probekit::Error selectRerun(const std::string& path, const RerunReport& report, probekit::Runner& r,
                            std::string& nothingFailed);

// A pattern that matches exactly this name: the glob characters stand in a
// class of their own ("[*]").
std::string globLiteral(std::string_view name);

}  // namespace specprobe
