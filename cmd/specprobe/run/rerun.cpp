#include "cmd/specprobe/run/rerun.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "cmd/specprobe/files/read_file.h"
#include "probekit/corpus/glob.h"

using probekit::Error;

namespace specprobe {

namespace {

Error notAReport(const std::string& path, const std::string& why) {
  return Error("-rerun " + path + ": not a JSON report of specprobe test (" + why + ")");
}

}  // namespace

Error readRerunReport(const std::string& path, RerunReport& out) {
  std::string text;
  if (Error err = readWholeFile(path, text, kMaxRerunReport)) return Error("-rerun: " + err.text());
  return parseRerunReport(path, text, out);
}

Error parseRerunReport(const std::string& path, std::string_view document, RerunReport& out) {
  out = RerunReport();
  // A program under test may have printed anything, and the report keeps it
  // with U+FFFD for bytes that are not UTF-8; nothing else is repaired.
  nlohmann::json j = nlohmann::json::parse(document, nullptr, /*allow_exceptions=*/false);
  if (j.is_discarded()) return notAReport(path, "not JSON");
  if (!j.is_object()) return notAReport(path, "not a JSON object");
  auto version = j.find("version");
  if (version == j.end() || !version->is_string() ||
      !version->get_ref<const std::string&>().starts_with("specprobe "))
    return notAReport(path, "no \"version\" of specprobe");
  auto toml = j.find("toml");
  if (toml == j.end() || !toml->is_string()) return notAReport(path, "no \"toml\" version");
  auto tests = j.find("tests");
  if (tests == j.end() || !tests->is_array()) return notAReport(path, "no \"tests\" list");
  out.toml = toml->get<std::string>();
  for (const nlohmann::json& t : *tests) {
    auto name = t.is_object() ? t.find("path") : t.end();
    auto failure = t.is_object() ? t.find("failure") : t.end();
    if (!t.is_object() || name == t.end() || !name->is_string() || failure == t.end() ||
        !failure->is_string())
      return notAReport(path, "a test without \"path\" or \"failure\"");
    if (!failure->get_ref<const std::string&>().empty())
      out.failed.push_back(name->get<std::string>());
  }
  return Error();
}

Error selectRerun(const std::string& path, const RerunReport& report, probekit::Runner& r,
                  std::string& nothingFailed) {
  nothingFailed.clear();
  const std::string where = "-rerun " + path + ": ";
  if (report.toml != r.Version)
    return Error(where + "a report of TOML " + report.toml + ", not of TOML " + r.Version +
                 " (-toml " + report.toml + " runs that version)");
  if (report.failed.empty()) {
    nothingFailed = where + "no test failed in that run; nothing to run again";
    return Error();
  }

  std::vector<std::string> names;
  if (Error err = r.List(names)) return err;
  std::sort(names.begin(), names.end());
  std::vector<std::string> chosen;
  bool unknown = true, unselected = true;
  const std::vector<probekit::Glob> run = probekit::compileGlobs(r.RunTests);
  for (const std::string& name : report.failed) {
    if (!std::binary_search(names.begin(), names.end(), name)) continue;
    unknown = false;
    bool selected = run.empty() || probekit::anyGlobMatches(run, name);
    if (!selected) continue;
    unselected = false;
    if (!r.Encoder && name.starts_with("encoder/")) continue;
    chosen.push_back(globLiteral(name));
  }
  if (unknown)
    return Error(where + "none of its failed tests is a test of TOML " + r.Version +
                 " in this specprobe");
  if (unselected) return Error(where + "-run selects none of its failed tests");
  if (chosen.empty())
    return Error(where + "its failed tests are encoder tests, which need -encoder");
  r.RunTests = std::move(chosen);
  return Error();
}

std::string globLiteral(std::string_view name) {
  std::string out;
  for (char c : name) {
    if (c == '*' || c == '?' || c == '[')
      out += std::string("[") + c + "]";
    else
      out += c;
  }
  return out;
}

}  // namespace specprobe
