/*
 * Builds and prints the JSON report of one test run. formatJSON fills an ordered_json object,
 * which keeps keys in insertion order. It holds the build version, TOML version, flags, the
 * decoder and encoder command lines and the tallies, followed by the list of tests. printJSON
 * writes that text to standard output.
 */
#include <cstdio>

#include <nlohmann/json.hpp>

#include "cmd/specprobe/build_info.h"
#include "cmd/specprobe/reports.h"

namespace specprobe {

namespace {

using ordered_json = nlohmann::ordered_json;

// An absent parser gives an empty array. formatJSON handles a null encoder itself and writes null
// for it, so only the decoder can come out as an empty array.
ordered_json commandLine(const probekit::ParserPtr& p) {
  ordered_json words = ordered_json::array();
  if (p) {
    for (const std::string& w : p->Cmd()) words.push_back(w);
  }
  return words;
}

}  // namespace

void addTallies(ordered_json& j, const probekit::Tests& t) {
  j["passed_valid"] = t.PassedValid;
  j["passed_encoder"] = t.PassedEncoder;
  j["passed_invalid"] = t.PassedInvalid;
  j["failed_valid"] = t.FailedValid;
  j["failed_encoder"] = t.FailedEncoder;
  j["failed_invalid"] = t.FailedInvalid;
  j["skipped"] = t.Skipped;
}

std::string formatJSON(const probekit::Runner& r, const probekit::Tests& t, int64_t verbosity,
                       const std::vector<std::string>& args) {
  ordered_json report = ordered_json::object();
  report["version"] = std::string("specprobe ") + versionString();
  report["toml"] = r.Version;
  report["flags"] = args;
  report["decoder"] = commandLine(r.Decoder);
  report["encoder"] = r.Encoder ? commandLine(r.Encoder) : ordered_json(nullptr);
  addTallies(report, t);

  ordered_json tests = ordered_json::array();
  for (const probekit::Test& test : t.List) {
    // Failed tests are always listed; at verbosity 1 or higher every test in t.List is listed.
    if (test.Failed() || verbosity >= 1) tests.push_back(probekit::toJSON(test));
  }
  report["tests"] = std::move(tests);

  // A program under test may print any bytes: text that is not valid UTF-8
  // is written with U+FFFD in place of each bad sequence, so the report
  // stays valid JSON.
  return report.dump(4, ' ', false, ordered_json::error_handler_t::replace) + "\n";
}

void printJSON(const probekit::Runner& r, const probekit::Tests& t, int64_t verbosity,
               const std::vector<std::string>& args) {
  std::string s = formatJSON(r, t, verbosity, args);
  // The report goes out as one write, and fflush pushes it out at once instead of leaving it in
  // the stdio buffer.
  std::fwrite(s.data(), 1, s.size(), stdout);
  std::fflush(stdout);
}

}  // namespace specprobe
