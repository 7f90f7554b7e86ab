#include <functional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "cmd/specprobe/build_info.h"
#include "cmd/specprobe/command_line.h"
#include "cmd/specprobe/reports/reports.h"
#include "probekit/corpus_files.h"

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
  report["tests"] = ordered_json::array();

  // A program under test may print any bytes: text that is not valid UTF-8
  // is written with U+FFFD in place of each bad sequence, so the report
  // stays valid JSON.
  auto dump = [](const ordered_json& j) {
    return j.dump(4, ' ', false, ordered_json::error_handler_t::replace);
  };
  // The document is written record by record, never whole: with big outputs
  // and JSON escaping it could take gigabytes. The head ends in the empty
  // array of the tests ("[]\n}"), which the records fill in the layout the
  // whole document would have: two levels deep, separated by ",\n".
  std::string head = dump(report);
  size_t open = head.rfind("[]");
  bool first = true;
  for (const probekit::Test& test : t.List) {
    if (!test.Failed() && verbosity < 1) continue;
    std::string record = dump(probekit::toJSON(test));
    std::string out = first ? head.substr(0, open) + "[\n" : ",\n";
    out.reserve(out.size() + record.size() + record.size() / 16);
    out += "        ";
    for (char c : record) {
      out += c;
      if (c == '\n') out += "        ";  // strings hold no raw line feed
    }
    write(out);
    first = false;
  }
  write(first ? head + "\n" : "\n    ]\n}\n");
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
