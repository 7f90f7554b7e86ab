// An implementation's results taken from a JSON report of the test command
// made elsewhere (-from), filed as a run here would file them.

#include <algorithm>
#include <array>
#include <map>

#include "cmd/specprobe/matrix/matrix.h"
#include "cmd/specprobe/reports/read_json_report.h"
#include "probekit/corpus/glob.h"
#include "probekit/text/quote.h"

using probekit::Error;

namespace specprobe {

namespace {

using Kind = probekit::testType;

size_t index(Kind k) {
  return static_cast<size_t>(k);
}

Kind kindOf(const std::string& path) {
  probekit::Test t;
  t.Path = path;
  return t.Type();
}

// The report's records by test name. Its paths only select records: one
// that names no test of the corpus, or a test twice, is an error, and no
// path is ever opened.
Error recordsByName(const JSONReport& rep, const std::vector<std::string>& names,
                    std::map<std::string, const probekit::Test*>& out) {
  std::vector<std::string> sorted = names;
  std::sort(sorted.begin(), sorted.end());
  for (const probekit::Test& t : rep.tests.List) {
    if (!std::binary_search(sorted.begin(), sorted.end(), t.Path))
      return Error("the report holds a test that this corpus does not have for TOML " + rep.toml +
                   ": " + probekit::quote(t.Path));
    if (!out.emplace(t.Path, &t).second)
      return Error("the report holds the test " + probekit::quote(t.Path) + " twice");
  }
  return Error();
}

// A tally above the number of tests of the corpus cannot be true, and
// tallies that big could not even be added up.
Error checkTallies(const JSONReport& rep, size_t tests) {
  const probekit::Tests& t = rep.tests;
  const std::pair<const char*, int64_t> tallies[] = {{"passed_valid", t.PassedValid},
                                                     {"passed_encoder", t.PassedEncoder},
                                                     {"passed_invalid", t.PassedInvalid},
                                                     {"failed_valid", t.FailedValid},
                                                     {"failed_encoder", t.FailedEncoder},
                                                     {"failed_invalid", t.FailedInvalid},
                                                     {"skipped", t.Skipped}};
  for (const auto& [member, count] : tallies)
    if (static_cast<uint64_t>(count) > tests)
      return Error("its tally " + probekit::quote(member) + " is " + std::to_string(count) +
                   ", more than the " + std::to_string(tests) + " tests of TOML " + rep.toml +
                   " that this corpus has");
  return Error();
}

// Without -v a report lists only its failures; the tests it leaves out then
// passed, which holds only when its run skipped nothing and its tallies of
// passes fit the tests left out.
Error passesImplied(const JSONReport& rep, const std::vector<std::string>& names,
                    const std::map<std::string, const probekit::Test*>& records, bool& implied) {
  const probekit::Tests& t = rep.tests;
  const int64_t passed = t.PassedValid + t.PassedEncoder + t.PassedInvalid;
  const int64_t listed = std::count_if(t.List.begin(), t.List.end(), [](const probekit::Test& r) {
    return !r.Skipped && !r.Failed();
  });
  implied = listed != passed;
  if (!implied) return Error();
  if (listed > 0)
    return Error("the report lists " + std::to_string(listed) + " passed tests, and its tallies " +
                 std::to_string(passed));
  if (t.Skipped > 0)
    return Error(
        "written without -v, the report lists only its failures, and as its run skipped or left "
        "out " +
        std::to_string(t.Skipped) +
        " tests, which tests passed cannot be told: write it with -json -v");
  std::array<int64_t, 3> left{};
  for (const std::string& name : names) {
    Kind k = kindOf(name);
    if (k == Kind::typeEncoder && !rep.encoder) continue;
    if (!records.contains(name)) ++left[index(k)];
  }
  if (left[index(Kind::typeValid)] != t.PassedValid ||
      left[index(Kind::typeEncoder)] != t.PassedEncoder ||
      left[index(Kind::typeInvalid)] != t.PassedInvalid)
    return Error("the report's tallies of passed tests do not fit the tests it leaves out");
  return Error();
}

}  // namespace

Error resultsFromReport(const probekit::Runner& r, const std::string& corpus, MatrixImpl& impl,
                        ReportedResults& out) {
  out = ReportedResults();
  std::vector<std::string> names;
  if (Error err = r.List(names)) return err;
  // A report of this corpus has at most a record per test: more are not
  // even kept.
  JSONReport rep;
  Error readErr = readJSONReport(impl.report, names.size(), rep);
  if (readErr && rep.toml.empty()) return readErr;
  if (rep.toml != r.Version)
    return Error(impl.report + " is a report of TOML " + rep.toml +
                 ", and this matrix is of TOML " + r.Version + " (-toml)");
  if (rep.tooManyTests)
    return Error(impl.report + " is a report of other tests than this matrix has: it holds more " +
                 "than the " + std::to_string(names.size()) + " tests of TOML " + r.Version +
                 " here (another -corpus?)");
  if (readErr) return readErr;
  if (rep.corpus != corpus)
    return Error(impl.report + " is a report of other tests than this matrix has: its corpus is " +
                 rep.corpus + ", this matrix's " + corpus +
                 " (made by another version of specprobe, or with another -corpus?)");

  if (Error err = checkTallies(rep, names.size())) return err.wrap(impl.report + ": ");
  std::map<std::string, const probekit::Test*> records;
  if (Error err = recordsByName(rep, names, records)) return err.wrap(impl.report + ": ");
  bool implied = false;
  if (Error err = passesImplied(rep, names, records, implied)) return err.wrap(impl.report + ": ");
  impl.decoder = rep.decoder;
  impl.encoder = rep.encoder.value_or(std::vector<std::string>());

  // The matrix's own -run and -skip choose among the report's results as
  // they choose the tests of a run here.
  probekit::Tests& t = out.tests;
  t.Ran = true;
  const std::vector<probekit::Glob> run = probekit::compileGlobs(r.RunTests);
  std::vector<std::string> skipped = r.SkipTests;
  for (const std::string& p : r.impliedSkipPatterns()) skipped.push_back(p);
  const std::vector<probekit::Glob> skip = probekit::compileGlobs(skipped);
  for (const std::string& name : names) {
    const bool selected = run.empty() || probekit::anyGlobMatches(run, name);
    if (!selected) {
      ++t.Skipped;
      continue;
    }
    const Kind kind = kindOf(name);
    auto it = records.find(name);
    probekit::Test rec;
    rec.Path = name;
    if (kind == Kind::typeEncoder && impl.encoder.empty()) {
      out.leftOut.push_back(name);
      continue;
    } else if (probekit::anyGlobMatches(skip, name)) {
      rec.Skipped = true;
    } else if (it != records.end()) {
      rec = *it->second;
    } else if (!implied) {
      out.leftOut.push_back(name);
      continue;
    }  // else it passed: a report without -v lists failures only

    if (rec.Skipped) {
      ++t.Skipped;
    } else {
      int64_t* passed[] = {&t.PassedValid, &t.PassedEncoder, &t.PassedInvalid};
      int64_t* failed[] = {&t.FailedValid, &t.FailedEncoder, &t.FailedInvalid};
      ++*(rec.Failed() ? failed : passed)[index(kind)];
    }
    t.List.push_back(std::move(rec));
  }
  return Error();
}

}  // namespace specprobe
