/*
 * Reads a JSON report of the test command as a stream and keeps only the names of its failed
 * tests, then narrows a runner to those names. RerunReader's each callback sees one test record at
 * a time while the stream is read. Its check then judges the report's top-level fields once
 * reading is done, so a report counts only after every record has passed. selectRerun turns each
 * chosen name into a pattern that matches only that name, through globLiteral.
 */
#include "cmd/specprobe/run/rerun.h"

#include <algorithm>

#include "cmd/specprobe/reports/report_stream.h"
#include "probekit/corpus/glob.h"

using probekit::Error;

namespace specprobe {

namespace {

Error notAReport(const std::string& path, const std::string& why) {
  return Error("-rerun " + path + ": not a JSON report of specprobe test (" + why + ")");
}

}  // namespace

namespace {

using Kind = StreamValue::Kind;

// What a report must hold to name its failed tests; the names are taken as
// the records come, and nothing else of them is kept.
struct RerunReader {
  // value caps the size of any single value in the stream; each is called once per record of the
  // "tests" list.
  StreamLimits limits;
  RerunReport& out;
  bool badRecord = false;

  explicit RerunReader(RerunReport& report) : out(report) {
    limits.value = kMaxRerunReport;
    // A record that is not an object, or that lacks a string path or failure, marks the report
    // bad, and no names are collected after that. An empty failure text means the test did not
    // fail, including a skipped one.
    limits.each = [this](StreamRecord& rec) {
      if (!rec.object || !rec.path.is(Kind::String) || !rec.failure.is(Kind::String)) {
        badRecord = true;
      } else if (!badRecord && !rec.failure.text.empty()) {
        out.failed.push_back(std::move(rec.path.text));
      }
    };
  }

  // The checks run in this order, and the first one that fails decides the message. So a report
  // with neither "version" nor good records is blamed for its version.
  Error check(const std::string& path, const StreamReport& s) {
    // A program under test may have printed anything, and the report keeps
    // it with U+FFFD for bytes that are not UTF-8; nothing else is repaired.
    if (s.faultOfJSON) return notAReport(path, "not JSON");
    if (!s.fault.empty()) return notAReport(path, s.fault);
    if (!s.object) return notAReport(path, "not a JSON object");
    if (!s.version.is(Kind::String) || !s.version.text.starts_with("specprobe "))
      return notAReport(path, "no \"version\" of specprobe");
    if (!s.toml.is(Kind::String)) return notAReport(path, "no \"toml\" version");
    if (!s.tests.is(Kind::List)) return notAReport(path, "no \"tests\" list");
    if (badRecord) return notAReport(path, "a test without \"path\" or \"failure\"");
    // The TOML version is stored only once every check has passed.
    out.toml = s.toml.text;
    return Error();
  }
};

}  // namespace

Error readRerunReport(const std::string& path, RerunReport& out) {
  out = RerunReport();
  RerunReader reader(out);
  StreamReport s;
  // Read errors keep their own text behind "-rerun: ", as in "-rerun: open PATH: No such file or
  // directory".
  if (Error err = readReportStream(path, reader.limits, s)) return Error("-rerun: " + err.text());
  Error err = reader.check(path, s);
  // Reset, so a report that is refused leaves no names gathered from its records.
  if (err) out = RerunReport();
  return err;
}

Error parseRerunReport(const std::string& path, std::string_view document, RerunReport& out) {
  out = RerunReport();
  RerunReader reader(out);
  StreamReport s;
  // The result is not checked here: faults are kept in s, and check turns them into errors.
  parseReportStream(document, reader.limits, s);
  Error err = reader.check(path, s);
  if (err) out = RerunReport();
  return err;
}

Error selectRerun(const std::string& path, const RerunReport& report, probekit::Runner& r,
                  std::string& nothingFailed) {
  nothingFailed.clear();
  const std::string where = "-rerun " + path + ": ";
  // The version strings are compared exactly as written, with no settling.
  if (report.toml != r.Version)
    return Error(where + "a report of TOML " + report.toml + ", not of TOML " + r.Version +
                 " (-toml " + report.toml + " runs that version)");
  // An empty list is a note, not an error, and r keeps its RunTests.
  if (report.failed.empty()) {
    nothingFailed = where + "no test failed in that run; nothing to run again";
    return Error();
  }

  std::vector<std::string> names;
  if (Error err = r.List(names)) return err;
  // Sorted so that binary_search can test whether each failed name is a test here.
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
    // Encoder tests are left out quietly when there is no encoder; they cause an error only when
    // every selected name is one.
    if (!r.Encoder && name.starts_with("encoder/")) continue;
    chosen.push_back(globLiteral(name));
  }
  if (unknown)
    return Error(where + "none of its failed tests is a test of TOML " + r.Version +
                 " in this specprobe");
  if (unselected) return Error(where + "-run selects none of its failed tests");
  if (chosen.empty())
    return Error(where + "its failed tests are encoder tests, which need -encoder");
  // The -run patterns were already applied above, so replacing them with the exact names keeps
  // that narrowing.
  r.RunTests = std::move(chosen);
  return Error();
}

// Each '*', '?' and '[' becomes a class of that one character: "a*b?[c]" gives "a[*]b[?][[]c]".
// ']' and '\' are copied as they are.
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
