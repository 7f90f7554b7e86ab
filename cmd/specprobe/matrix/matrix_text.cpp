#include <algorithm>

#include "cmd/specprobe/build_info.h"
#include "cmd/specprobe/matrix/matrix.h"
#include "probekit/text/quote.h"

namespace specprobe {

namespace {

using Table = std::vector<std::vector<std::string>>;

// Columns left-aligned to their widest cell (counted in bytes: names and
// test names are ASCII in practice), two spaces apart, no trailing blanks.
std::string formatTable(const Table& table) {
  std::vector<size_t> widths;
  for (const auto& row : table) {
    if (widths.size() < row.size()) widths.resize(row.size());
    for (size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], row[c].size());
  }
  std::string out;
  for (const auto& row : table) {
    std::string line;
    for (size_t c = 0; c < row.size(); ++c) {
      line += row[c];
      if (c + 1 < row.size()) line += std::string(widths[c] - row[c].size() + 2, ' ');
    }
    line.erase(line.find_last_not_of(' ') + 1);
    out += line + "\n";
  }
  return out;
}

std::string tally(int64_t passed, int64_t failed) {
  return std::to_string(passed) + " passed, " + std::to_string(failed) + " failed";
}

// FAIL in capitals so that it stands out in a column of passes.
const char* verdictWord(Verdict v) {
  switch (v) {
    case Verdict::Pass:
      return "pass";
    case Verdict::Fail:
      return "FAIL";
    case Verdict::Skip:
      return "skip";
    case Verdict::NotRun:
      return "not run";
    case Verdict::None:
      break;
  }
  return "-";
}

}  // namespace

std::string formatMatrixText(const Matrix& m) {
  std::string out =
      std::string("specprobe ") + versionString() + " matrix, TOML " + m.toml + "\n\n";

  Table tallies = {{"implementation", "valid", "encoder", "invalid", "skipped"}};
  for (size_t i = 0; i < m.impls.size(); ++i) {
    const probekit::Tests& t = m.results[i];
    tallies.push_back(
        {m.impls[i].name, tally(t.PassedValid, t.FailedValid),
         m.impls[i].encoder.empty() ? "no encoder" : tally(t.PassedEncoder, t.FailedEncoder),
         tally(t.PassedInvalid, t.FailedInvalid), std::to_string(t.Skipped)});
  }
  out += formatTable(tallies);
  // Tests a report leaves out are no failures, but the tallies do not show
  // them.
  for (size_t i = 0; i < m.notRun.size() && i < m.impls.size(); ++i) {
    size_t left = m.notRun[i].size();
    if (left > 0)
      out += "\nNot run by " + m.impls[i].name + ": " + std::to_string(left) +
             (left == 1 ? " test" : " tests") + " that its report leaves out.\n";
  }

  size_t n = m.disagreements();
  std::string tests = std::to_string(m.rows.size()) + (m.rows.size() == 1 ? " test" : " tests");
  if (n == 0) return out + "\nNo disagreements among " + tests + ".\n";

  out += "\nDisagreements (" + std::to_string(n) + " of " + tests + "):\n\n";
  Table grid(1, {"test"});
  for (const MatrixImpl& impl : m.impls) grid[0].push_back(impl.name);
  for (const MatrixRow& row : m.rows) {
    if (!row.disagree()) continue;
    // A name from a test directory may hold what a terminal acts on.
    grid.push_back({probekit::escapeControls(row.path)});
    for (size_t i = 0; i < m.impls.size(); ++i) grid.back().push_back(verdictWord(row.verdict(i)));
  }
  return out + formatTable(grid);
}

}  // namespace specprobe
