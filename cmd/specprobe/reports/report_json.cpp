#include <functional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "cmd/specprobe/build_info.h"
#include "cmd/specprobe/command_line.h"
#include "cmd/specprobe/reports/json_stream.h"
#include "cmd/specprobe/reports/reports.h"
#include "probekit/corpus/version_files.h"

namespace specprobe {

namespace {

using ordered_json = nlohmann::ordered_json;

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

void writeJSON(const probekit::Runner& r, const probekit::Tests& t, int64_t verbosity,
               const std::vector<std::string>& args,
               const std::function<void(std::string_view)>& write) {
  ordered_json report = ordered_json::object();
  report["version"] = std::string("specprobe ") + versionString();
  report["toml"] = r.Version;
  // Which tests, byte for byte, the verdicts are about: reports of other
  // corpora are never mixed (matrix -from).
  std::string corpus;
  if (r.Files) probekit::CorpusIdentity(r, corpus);
  report["corpus"] = corpus;
  report["flags"] = args;
  report["decoder"] = commandLine(r.Decoder);
  report["encoder"] = r.Encoder ? commandLine(r.Encoder) : ordered_json(nullptr);
  addTallies(report, t);
  // Tests that timed out ran again alone (help test, "-timeout").
  report["passed_on_retry"] = t.PassedOnRetry;
  report["not_retried"] = t.NotRetried;
  // Failed tests whose program cannot represent a value of them (exit 3).
  report["cannot_represent"] = t.CannotRepresent;
  report["tests"] = ordered_json::array();

  // A program under test may print any bytes: the records are written one
  // at a time, and text that is not valid UTF-8 gets U+FFFD.
  auto test = t.List.begin();
  streamJSON(
      report, 4,
      [&](ordered_json& record) {
        while (test != t.List.end() && !test->Failed() && verbosity < 1) ++test;
        if (test == t.List.end()) return false;
        record = probekit::toJSON(*test++);
        return true;
      },
      write, "\n");
}

std::string formatJSON(const probekit::Runner& r, const probekit::Tests& t, int64_t verbosity,
                       const std::vector<std::string>& args) {
  std::string out;
  writeJSON(r, t, verbosity, args, [&](std::string_view s) { out += s; });
  return out;
}

void printJSON(const probekit::Runner& r, const probekit::Tests& t, int64_t verbosity,
               const std::vector<std::string>& args) {
  writeJSON(r, t, verbosity, args, writeOut);
}

}  // namespace specprobe
