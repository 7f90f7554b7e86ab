#include "cmd/specprobe/reports/read_json_report.h"

#include <nlohmann/json.hpp>

#include "cmd/specprobe/files/read_file.h"
#include "probekit/text/cut_text.h"
#include "probekit/text/quote.h"

using probekit::Error;

namespace specprobe {

namespace {

using json = nlohmann::json;

// The members of a record that a result does not need; they can make up
// most of a report.
bool unneeded(const json& key) {
  const std::string& k = key.get_ref<const std::string&>();
  return k == "input" || k == "want" || k == "key";
}

Error notAReport(const std::string& why) {
  return Error("not a JSON report of specprobe test: " + why);
}

// Where a member is, for the messages: "tests"[3]."path".
std::string place(const std::string& member, size_t record = std::string::npos) {
  if (record == std::string::npos) return probekit::quote(member);
  return "\"tests\"[" + std::to_string(record) + "]." + probekit::quote(member);
}

Error text(const json& obj, const std::string& member, std::string& out, size_t record) {
  auto it = obj.find(member);
  if (it == obj.end() || !it->is_string())
    return notAReport(place(member, record) + " is missing or not a string");
  out = it->get<std::string>();
  return Error();
}

Error boolean(const json& obj, const std::string& member, bool& out, size_t record) {
  auto it = obj.find(member);
  if (it == obj.end() || !it->is_boolean())
    return notAReport(place(member, record) + " is missing or not true or false");
  out = it->get<bool>();
  return Error();
}

Error words(const json& obj, const std::string& member, std::vector<std::string>& out) {
  auto it = obj.find(member);
  if (it == obj.end() || !it->is_array())
    return notAReport(place(member) + " is missing or not a command line");
  out.clear();
  for (const json& w : *it) {
    if (!w.is_string()) return notAReport(place(member) + " holds something other than text");
    out.push_back(w.get<std::string>());
  }
  return Error();
}

Error tally(const json& obj, const char* member, int64_t& out) {
  auto it = obj.find(member);
  if (it == obj.end() || !it->is_number_integer() || it->get<int64_t>() < 0)
    return notAReport(place(member) + " is missing or not a count");
  out = it->get<int64_t>();
  return Error();
}

Error record(const json& j, size_t i, probekit::Test& t) {
  if (!j.is_object()) return notAReport("\"tests\"[" + std::to_string(i) + "] is not an object");
  if (Error err = text(j, "path", t.Path, i)) return err;
  if (Error err = boolean(j, "skipped", t.Skipped, i)) return err;
  if (Error err = text(j, "failure", t.Failure, i)) return err;
  if (Error err = text(j, "output", t.Output, i)) return err;
  if (Error err = boolean(j, "output_from_stderr", t.OutputFromStderr, i)) return err;
  if (j.contains("stderr"))
    if (Error err = text(j, "stderr", t.Stderr, i)) return err;
  return Error();
}

}  // namespace

Error parseJSONReport(std::string_view in, JSONReport& out) {
  out = JSONReport();
  json doc;
  try {
    doc = json::parse(in, [](int depth, json::parse_event_t event, json& parsed) {
      return !(depth == 3 && event == json::parse_event_t::key && unneeded(parsed));
    });
  } catch (const json::exception& e) {
    // The reader's message may quote megabytes of the text it stopped at.
    return Error("not JSON: " + probekit::CutText(e.what(), 300, "... (", " more bytes)"));
  }
  if (!doc.is_object()) return notAReport("not a JSON object");
  if (text(doc, "version", out.version, std::string::npos) ||
      !out.version.starts_with("specprobe "))
    return notAReport("no \"version\" of specprobe");
  if (Error err = text(doc, "toml", out.toml, std::string::npos)) return err;
  if (doc.contains("implementations"))
    return notAReport("it is the JSON document of specprobe matrix");
  if (!doc.contains("corpus"))
    return notAReport(
        "it names no \"corpus\"; reports of " + out.version +
        " cannot be told apart by the tests they ran: write it again with this version");
  if (Error err = text(doc, "corpus", out.corpus, std::string::npos)) return err;
  if (Error err = words(doc, "decoder", out.decoder)) return err;
  if (doc.contains("encoder") && !doc["encoder"].is_null()) {
    out.encoder.emplace();
    if (Error err = words(doc, "encoder", *out.encoder)) return err;
  }
  probekit::Tests& t = out.tests;
  const std::pair<const char*, int64_t*> tallies[] = {{"passed_valid", &t.PassedValid},
                                                      {"passed_encoder", &t.PassedEncoder},
                                                      {"passed_invalid", &t.PassedInvalid},
                                                      {"failed_valid", &t.FailedValid},
                                                      {"failed_encoder", &t.FailedEncoder},
                                                      {"failed_invalid", &t.FailedInvalid},
                                                      {"skipped", &t.Skipped}};
  for (const auto& [member, count] : tallies)
    if (Error err = tally(doc, member, *count)) return err;

  auto tests = doc.find("tests");
  if (tests == doc.end() || !tests->is_array())
    return notAReport("\"tests\" is missing or not a list");
  t.List.resize(tests->size());
  for (size_t i = 0; i < tests->size(); ++i)
    if (Error err = record((*tests)[i], i, t.List[i])) return err;
  t.Ran = true;
  return Error();
}

Error readJSONReport(const std::string& path, JSONReport& out) {
  std::string text;
  if (Error err = readWholeFile(path, text, kMaxJSONReport)) return err;
  if (Error err = parseJSONReport(text, out)) return err.wrap(path + ": ");
  return Error();
}

}  // namespace specprobe
