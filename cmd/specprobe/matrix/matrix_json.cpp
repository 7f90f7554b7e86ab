/*
 * Builds the JSON document of a comparison matrix: a head with the program version, the TOML
 * version, the flags, one object per implementation with its tallies, and the count of
 * disagreements, then one object per test row holding its input, its wanted output and one cell
 * per implementation. matrixJSON builds the whole document in memory. writeMatrixJSON instead
 * gives streamJSON the head with an empty tests array and a generator that builds one row's object
 * per call, so the tests are written a test at a time. Every text longer than maxText is cut, and
 * formatMatrixJSON passes npos so that nothing is cut.
 */
#include "cmd/specprobe/build_info.h"
#include "cmd/specprobe/matrix/matrix.h"
#include "cmd/specprobe/reports/json_stream.h"
#include "cmd/specprobe/reports/reports.h"
#include "probekit/text/cut_text.h"

namespace specprobe {

namespace {

using ordered_json = nlohmann::ordered_json;

// The start of a long text, cut before a UTF-8 sequence, and a note of the
// rest.
std::string cut(const std::string& text, size_t max) {
  // The cut steps back to the start of a UTF-8 sequence, so for a limit of 11 bytes inside a
  // two-byte "é" it keeps 10 bytes and notes the remaining 7.
  return probekit::CutText(text, max, "\n... (", " more bytes)");
}

// An empty command becomes null rather than [], which is how an implementation without encoder
// shows "encoder":null.
ordered_json words(const std::vector<std::string>& w) {
  return w.empty() ? ordered_json(nullptr) : ordered_json(w);
}

// Key order is name, decoder, encoder, then the tallies, so that readers comparing dumps see a
// fixed layout.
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

// A row with no record for this implementation still gets its verdict (none or notrun) and empty
// failure and output; the stderr key appears only when a record has non-empty stderr.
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

namespace {

// Everything but the tests, which follow as an empty array.
ordered_json head(const Matrix& m, const std::vector<std::string>& args) {
  ordered_json doc = ordered_json::object();
  doc["version"] = std::string("specprobe ") + versionString();
  doc["toml"] = m.toml;
  doc["flags"] = args;
  ordered_json impls = ordered_json::array();
  // Implementation i is paired with results[i], and notRun may be shorter than impls: a missing
  // entry counts as zero, which leaves out the "not_run" key.
  for (size_t i = 0; i < m.impls.size(); ++i)
    impls.push_back(impl(m.impls[i], m.results[i], i < m.notRun.size() ? m.notRun[i].size() : 0));
  doc["implementations"] = std::move(impls);
  doc["disagreements"] = m.disagreements();
  doc["tests"] = ordered_json::array();
  return doc;
}

ordered_json test(const Matrix& m, const MatrixRow& row, size_t maxText) {
  ordered_json t = ordered_json::object();
  t["path"] = row.path;
  t["disagree"] = row.disagree();
  t["input"] = cut(row.input, maxText);
  t["want"] = cut(row.want, maxText);
  ordered_json results = ordered_json::object();
  for (size_t i = 0; i < m.impls.size(); ++i) results[m.impls[i].name] = cell(row, i, maxText);
  t["results"] = std::move(results);
  return t;
}

}  // namespace

ordered_json matrixJSON(const Matrix& m, const std::vector<std::string>& args, size_t maxText) {
  ordered_json doc = head(m, args);
  for (const MatrixRow& row : m.rows) doc["tests"].push_back(test(m, row, maxText));
  return doc;
}

void writeMatrixJSON(const Matrix& m, const std::vector<std::string>& args, size_t maxText,
                     int indent, const std::function<void(std::string_view)>& write,
                     std::string_view after) {
  // The iterator is shared with the generator: each call streamJSON makes builds the next row's
  // object, and returning false ends the tests array.
  auto row = m.rows.begin();
  streamJSON(
      head(m, args), indent,
      [&](ordered_json& t) {
        if (row == m.rows.end()) return false;
        t = test(m, *row++, maxText);
        return true;
      },
      write, after);
}

std::string formatMatrixJSON(const Matrix& m, const std::vector<std::string>& args) {
  std::string out;
  writeMatrixJSON(
      m, args, std::string_view::npos, 4, [&](std::string_view s) { out += s; }, "\n");
  return out;
}

}  // namespace specprobe
