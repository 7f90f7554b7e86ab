#include "cmd/specprobe/build_info.h"
#include "cmd/specprobe/matrix/matrix.h"
#include "cmd/specprobe/reports/reports.h"
#include "probekit/cut_text.h"

namespace specprobe {

namespace {

using ordered_json = nlohmann::ordered_json;

// The start of a long text, cut before a UTF-8 sequence, and a note of the
// rest.
std::string cut(const std::string& text, size_t max) {
  return probekit::CutText(text, max, "\n... (", " more bytes)");
}

ordered_json words(const std::vector<std::string>& w) {
  return w.empty() ? ordered_json(nullptr) : ordered_json(w);
}

ordered_json impl(const MatrixImpl& i, const probekit::Tests& t, size_t notRun) {
  ordered_json j = ordered_json::object();
  j["name"] = i.name;
  j["decoder"] = i.decoder;
  j["encoder"] = words(i.encoder);
  addTallies(j, t);
  // Only an implementation from a report can leave tests out.
  if (notRun > 0) j["not_run"] = notRun;
  return j;
}

ordered_json cell(const MatrixRow& row, size_t i, size_t maxText) {
  ordered_json j = ordered_json::object();
  j["verdict"] = verdictName(row.verdict(i));
  const probekit::Test* t = row.cells[i];
  j["failure"] = t ? cut(t->Failure, maxText) : "";
  j["output"] = t ? cut(t->Output, maxText) : "";
  j["output_from_stderr"] = t && t->OutputFromStderr;
  if (t && !t->Stderr.empty()) j["stderr"] = cut(t->Stderr, maxText);
  return j;
}

}  // namespace

ordered_json matrixJSON(const Matrix& m, const std::vector<std::string>& args, size_t maxText) {
  ordered_json doc = ordered_json::object();
  doc["version"] = std::string("specprobe ") + versionString();
  doc["toml"] = m.toml;
  doc["flags"] = args;
  ordered_json impls = ordered_json::array();
  for (size_t i = 0; i < m.impls.size(); ++i)
    impls.push_back(impl(m.impls[i], m.results[i], i < m.notRun.size() ? m.notRun[i].size() : 0));
  doc["implementations"] = std::move(impls);
  doc["disagreements"] = m.disagreements();

  ordered_json tests = ordered_json::array();
  for (const MatrixRow& row : m.rows) {
    ordered_json t = ordered_json::object();
    t["path"] = row.path;
    t["disagree"] = row.disagree();
    t["input"] = cut(row.input, maxText);
    t["want"] = cut(row.want, maxText);
    ordered_json results = ordered_json::object();
    for (size_t i = 0; i < m.impls.size(); ++i) results[m.impls[i].name] = cell(row, i, maxText);
    t["results"] = std::move(results);
    tests.push_back(std::move(t));
  }
  doc["tests"] = std::move(tests);
  return doc;
}

std::string formatMatrixJSON(const Matrix& m, const std::vector<std::string>& args) {
  // A program under test may print any bytes: each bad UTF-8 sequence is
  // written as U+FFFD, so the document stays valid JSON.
  return matrixJSON(m, args).dump(4, ' ', false, ordered_json::error_handler_t::replace) + "\n";
}

}  // namespace specprobe
