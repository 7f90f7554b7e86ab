/*
 * Tests reading a rerun report from text, choosing the failed tests it names for a runner, and
 * globLiteral. Selection runs against a runner from namedRunner for TOML 1.0.0, with or without an
 * encoder, whose corpus holds the names used. Each selection case turns out as one string: the
 * chosen names joined by blanks, the error text, or the note behind "note: ". One comparison then
 * covers all three outcomes.
 */
#include "cmd/specprobe/run/rerun.h"

#include <gtest/gtest.h>

#include "cmd/specprobe/reports/records_for_tests.h"
#include "probekit/corpus/glob.h"

namespace specprobe {
namespace {

using Names = std::vector<std::string>;

// Only records with a non-empty failure count, in their order. valid/b, with an empty failure, is
// left out, and so is the skipped invalid/c. encoder/d counts, with a U+FFFD in its failure text.
TEST(ParseRerunReport, FailedTestsOfAReport) {
  RerunReport report;
  ASSERT_FALSE(parseRerunReport("r.json", R"({
      "version": "specprobe v2.1.0", "toml": "1.1.0", "decoder": ["d"],
      "tests": [
        {"path": "valid/a", "kind": "valid", "skipped": false, "failure": "bad"},
        {"path": "valid/b", "skipped": false, "failure": ""},
        {"path": "invalid/c", "skipped": true, "failure": ""},
        {"path": "encoder/d", "failure": "x\n\ufffd"}
      ]})",
                                report));
  EXPECT_EQ(report.toml, "1.1.0");
  // "kind", "skipped" and "decoder" play no part in what is kept.
  EXPECT_EQ(report.failed, (Names{"valid/a", "encoder/d"}));
}

TEST(ParseRerunReport, NotAReport) {
  const struct {
    std::string document, why;
  } cases[] = {
      {"", "not JSON"},
      {"{\"version\": \"specprobe v2\", \"toml\": \"1.0.0\", \"tests\": [", "not JSON"},
      {"[]", "not a JSON object"},
      // A report of the matrix command, or some other program's.
      {R"({"toml": "1.0.0", "tests": []})", "no \"version\" of specprobe"},
      {R"({"version": "other 1.0", "toml": "1.0.0", "tests": []})", "no \"version\" of specprobe"},
      {R"({"version": "specprobe v2", "tests": []})", "no \"toml\" version"},
      {R"({"version": "specprobe v2", "toml": "1.0.0", "tests": {}})", "no \"tests\" list"},
      {R"({"version": "specprobe v2", "toml": "1.0.0", "tests": ["valid/a"]})",
       "a test without \"path\" or \"failure\""},
      {R"({"version": "specprobe v2", "toml": "1.0.0", "tests": [{"path": 1, "failure": ""}]})",
       "a test without \"path\" or \"failure\""},
  };
  for (const auto& c : cases) {
    RerunReport report;
    EXPECT_EQ(parseRerunReport("r.json", c.document, report).text(),
              "-rerun r.json: not a JSON report of specprobe test (" + c.why + ")")
        << c.document;
  }
  RerunReport report;
  // A file that cannot be read gives the read error behind "-rerun: ", not the "not a JSON report"
  // message.
  EXPECT_EQ(readRerunReport("/nonexistent/r.json", report).text(),
            "-rerun: open /nonexistent/r.json: No such file or directory");
}

// There is one case for each way out of selectRerun: chosen names, narrowing by -run and by the
// missing encoder, unknown names, another version, an empty list, and each kind of refusal.
TEST(SelectRerun, FailedTestsOfTheVersionThatTheRunTakes) {
  const struct {
    Names failed;
    std::string toml;
    Names run;  // -run patterns
    bool encoder;
    std::string want;  // the chosen names, joined by blanks, or the error
  } cases[] = {
      {{"valid/bool/bool", "encoder/bool/bool", "invalid/bool/just-t"},
       "1.0.0",
       {},
       true,
       "valid/bool/bool encoder/bool/bool invalid/bool/just-t"},
      // Narrowed by -run, and without an encoder.
      {{"valid/bool/bool", "valid/array/empty", "encoder/bool/bool"},
       "1.0.0",
       {"valid/bool/*", "encoder/*"},
       false,
       "valid/bool/bool"},
      // Names that this corpus does not hold are left out.
      {{"valid/gone", "valid/bool/bool"}, "1.0.0", {}, true, "valid/bool/bool"},
      {{"valid/bool/bool"},
       "1.1.0",
       {},
       true,
       "-rerun r.json: a report of TOML 1.1.0, not of TOML 1.0.0 (-toml 1.1.0 runs that version)"},
      // Nothing failed: nothing to run, and no error either.
      {{},
       "1.0.0",
       {},
       true,
       "note: -rerun r.json: no test failed in that run; nothing to run again"},
      {{"valid/gone"},
       "1.0.0",
       {},
       true,
       "-rerun r.json: none of its failed tests is a test of TOML 1.0.0 in this specprobe"},
      {{"valid/bool/bool"},
       "1.0.0",
       {"invalid/*"},
       true,
       "-rerun r.json: -run selects none of its failed tests"},
      {{"encoder/bool/bool"},
       "1.0.0",
       {},
       false,
       "-rerun r.json: its failed tests are encoder tests, which need -encoder"},
  };
  for (const auto& c : cases) {
    // Every runner is for TOML 1.0.0, so a case of 1.1.0 gives the version error.
    probekit::Runner r =
        testing_records::namedRunner({"d"}, c.encoder ? Names{"e"} : Names{}, "1.0.0");
    // Settled before -run is set, since selectRerun takes a settled runner and reads RunTests as
    // it stands.
    r = probekit::NewRunner(r);
    r.RunTests = c.run;
    std::string have, nothingFailed;
    if (probekit::Error err =
            selectRerun("r.json", RerunReport{c.toml, c.failed}, r, nothingFailed)) {
      have = err.text();
    } else if (!nothingFailed.empty()) {
      have = "note: " + nothingFailed;
    } else {
      for (const std::string& p : r.RunTests) have += (have.empty() ? "" : " ") + p;
    }
    EXPECT_EQ(have, c.want);
  }
}

// Each name, glob characters and backslash included, must match itself and must not match itself
// with a byte added.
TEST(GlobLiteral, MatchesTheNameOnly) {
  for (const std::string name :
       {"valid/plain", "valid/a*b", "valid/a?b", "valid/[x]", "valid/a\\b"}) {
    std::string p = globLiteral(name);
    EXPECT_TRUE(probekit::globMatch(p, name)) << p;
    EXPECT_FALSE(probekit::globMatch(p, name + "x")) << p;
  }
  EXPECT_EQ(globLiteral("valid/a*b?[c]"), "valid/a[*]b[?][[]c]");
  // The '*' is taken literally, so "axxb" does not match.
  EXPECT_FALSE(probekit::globMatch(globLiteral("valid/a*b"), "valid/axxb"));
}

}  // namespace
}  // namespace specprobe
