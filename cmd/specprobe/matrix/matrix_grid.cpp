#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "cmd/specprobe/matrix/matrix.h"
#include "probekit/process/memory_budget.h"

namespace specprobe {

const char* verdictName(Verdict v) {
  switch (v) {
    case Verdict::Pass:
      return "pass";
    case Verdict::Fail:
      return "fail";
    case Verdict::Skip:
      return "skip";
    case Verdict::NotRun:
      return "notrun";
    case Verdict::None:
      break;
  }
  return "none";
}

Verdict MatrixRow::verdict(size_t impl) const {
  const probekit::Test* t = cells[impl];
  if (t == nullptr) return impl < notRun.size() && notRun[impl] ? Verdict::NotRun : Verdict::None;
  if (t->Skipped) return Verdict::Skip;
  return t->Failed() ? Verdict::Fail : Verdict::Pass;
}

bool MatrixRow::disagree() const {
  bool pass = false, fail = false;
  for (size_t i = 0; i < cells.size(); ++i) {
    Verdict v = verdict(i);
    pass = pass || v == Verdict::Pass;
    fail = fail || v == Verdict::Fail;
  }
  return pass && fail;
}

size_t Matrix::disagreements() const {
  return static_cast<size_t>(
      std::count_if(rows.begin(), rows.end(), [](const MatrixRow& r) { return r.disagree(); }));
}

namespace {

// What becomes of the tests a report leaves out. One that another
// implementation ran is not run. One that none ran: without -run of the
// matrix, the reports' runs chose their tests, and it is left out as their
// -run left it out, counted as skipped; reports of runs that all chose the
// same tests make the grid of those tests run here. With -run it was
// chosen, and is not run. Encoder tests of an implementation without
// encoder are left out as a run here leaves them out.
void settleLeftOut(Matrix& m) {
  std::set<std::string> ran;
  for (const probekit::Tests& t : m.results)
    for (const probekit::Test& r : t.List) ran.insert(r.Path);
  m.notRun.assign(m.results.size(), {});
  for (size_t i = 0; i < m.leftOut.size() && i < m.results.size(); ++i) {
    const bool noEncoder = i < m.impls.size() && m.impls[i].encoder.empty();
    for (const std::string& path : m.leftOut[i]) {
      probekit::Test t;
      t.Path = path;
      if (!ran.contains(path) && !m.chosen)
        ++m.results[i].Skipped;
      else if (!(t.Encoder() && noEncoder))
        m.notRun[i].push_back(path);
    }
  }
  m.leftOut.clear();
}

}  // namespace

void buildMatrix(Matrix& m, const probekit::FileTree& files) {
  settleLeftOut(m);
  // Valid, encoder, then invalid tests, each kind by name: the order of the
  // runner's own records.
  using Key = std::pair<probekit::testType, std::string>;
  std::map<Key, MatrixRow> rows;
  const size_t n = m.results.size();
  auto rowOf = [&](const std::string& path) -> MatrixRow& {
    probekit::Test t;
    t.Path = path;
    MatrixRow& row = rows[Key(t.Type(), path)];
    if (row.cells.empty()) {
      row.path = path;
      row.cells.assign(n, nullptr);
      row.notRun.assign(n, false);
    }
    return row;
  };
  for (size_t i = 0; i < n; ++i) {
    for (const probekit::Test& t : m.results[i].List) rowOf(t.Path).cells[i] = &t;
    for (const std::string& path : m.notRun[i]) rowOf(path).notRun[i] = true;
  }

  m.rows.clear();
  m.rows.reserve(rows.size());
  for (auto& [key, row] : rows) {
    // Read from the corpus, not from the records: a skipped test, or one
    // whose program timed out, has none.
    probekit::Test t;
    t.Path = row.path;
    // A directory's files may be megabytes: the page shows their start, as
    // a run's records keep it.
    row.input = t.ReadInput(files).text;
    probekit::KeepStart(row.input);
    if (!t.Invalid()) {
      row.want = t.ReadWant(files).text;
      probekit::KeepStart(row.want);
    }
    m.rows.push_back(std::move(row));
  }
}

}  // namespace specprobe
