/*
 * Tests of the text report that mostly compare whole strings: detailed and one-line views,
 * summaries, failureLine and indent. The TextReport fixture saves the process-wide colour
 * settings, turns colour off and restores them afterwards, so expected texts hold no escapes
 * unless a test turns colour on. Records come from the test helper with fixed input, output, want
 * and PID, so views can be written out byte for byte. Several tests feed control characters
 * through names and streams and check that only the report's own escapes reach the output.
 */
#include "cmd/specprobe/reports/report_text.h"

#include <gtest/gtest.h>

#include "cmd/specprobe/build_info.h"
#include "cmd/specprobe/reports/records_for_tests.h"
#include "cmd/specprobe/reports/reports.h"

namespace specprobe {
namespace {

// Decoder "my-decoder -x" and, when asked, encoder "my-enc": summaries begin "[my-decoder -x]"
// followed by "[my-enc]" or "[no encoder]".
probekit::Runner runner(bool withEncoder) {
  return testing_records::namedRunner({"my-decoder", "-x"}, withEncoder
                                                                ? std::vector<std::string>{"my-enc"}
                                                                : std::vector<std::string>{});
}

// Every record gets the same streams and PID 7, so views read "(PID 7)"; the expected views below
// show the path prefix deciding encoder and invalid records.
probekit::Test test(std::string path, std::string failure = "", bool skipped = false) {
  probekit::Test t = testing_records::record(std::move(path), std::move(failure), skipped);
  t.Input = "a = 1\n";
  t.Output = "out\n";
  t.Want = "want\n";
  t.PID = 7;
  return t;
}

// The colour settings are process-wide: every test starts from the defaults
// and leaves them as it found them.
class TextReport : public testing::Test {
 protected:
  void SetUp() override {
    saved_ = colorSettings();
    colorSettings() = ColorSettings{};
    // Colour off by default; tests that need escapes turn it on themselves.
    colorSettings().on = false;
  }
  void TearDown() override { colorSettings() = saved_; }

 private:
  ColorSettings saved_;
};

// Output comes on one line with key t first; the expected view shows it reformatted with f first,
// while Want keeps its stored four-space layout.
probekit::Test boolExample() {
  probekit::Test t;
  t.Path = "valid/bool/bool";
  t.Failure =
      "Values for key \"t\" don't match:\n"
      "  Expected:     true\n"
      "  Your encoder: false";
  t.Input = "t = true\nf = false\n";
  t.Output = R"({"t": {"type": "bool", "value": "false"}, "f": {"type": "bool", "value": "false"}})"
             "\n";
  t.Want =
      "{\n"
      "    \"f\": {\"type\": \"bool\", \"value\": \"false\"},\n"
      "    \"t\": {\"type\": \"bool\", \"value\": \"true\"}\n"
      "}\n";
  t.PID = 4711;
  return t;
}

// At verbosity 0 the failed record is still detailed; the failure lines sit behind four spaces and
// a plain-space bar, and without an encoder its tally line is replaced.
TEST_F(TextReport, WorkedExampleByteForByte) {
  probekit::Tests tests;
  tests.List = {boolExample()};
  tests.FailedValid = 1;
  tests.PassedInvalid = 12;

  std::string want =
      "FAIL valid/bool/bool\n"
      "     Values for key \"t\" don't match:\n"
      "       Expected:     true\n"
      "       Your encoder: false\n"
      "\n"
      "     input sent to the decoder (PID 4711):\n"
      "        1 │ t = true\n"
      "        2 │ f = false\n"
      "\n"
      "     output from the decoder (PID 4711) (stdout):\n"
      "        1 │ {\n"
      "        2 │   \"f\": {\"type\": \"bool\", \"value\": \"false\"},\n"
      "        3 │   \"t\": {\"type\": \"bool\", \"value\": \"false\"}\n"
      "        4 │ }\n"
      "\n"
      "     want:\n"
      "        1 │ {\n"
      "        2 │     \"f\": {\"type\": \"bool\", \"value\": \"false\"},\n"
      "        3 │     \"t\": {\"type\": \"bool\", \"value\": \"true\"}\n"
      "        4 │ }\n"
      "\n"
      "specprobe " +
      std::string(versionString()) +
      " [my-decoder -x] [no encoder] TOML 1.0.0\n"
      "  valid tests:   0 passed,  1 failed\n"
      "encoder tests: no encoder command given\n"
      "invalid tests:  12 passed,  0 failed\n";
  EXPECT_EQ(formatText(runner(false), tests, 0), want);
}

TEST_F(TextReport, ShortLines) {
  struct Case {
    probekit::Test t;
    bool colour;
    std::string want;
  };
  // The default failure style wraps the label; the name gets bold.
  const std::string fail = "\x1b[1;38;5;0;48;5;224mFAIL\x1b[0m ";
  const Case cases[] = {
      {test("valid/a"), false, "PASS valid/a\n"},
      {test("valid/a"), true, "PASS valid/a\n"},
      {test("valid/b", "", true), false, "SKIP valid/b\n"},
      {test("valid/b", "", true), true, "\x1b[1;38;5;0;48;5;224mSKIP\x1b[0m valid/b\n"},
      {test("valid/c", "bad"), false, "FAIL valid/c\n"},
      {test("invalid/c", "bad"), false, "FAIL invalid/c\n"},
      {test("encoder/c", "bad"), false, "FAIL encoder/c (encoder)\n"},
      {test("encoder/c", "bad"), true, fail + "\x1b[1mencoder/c\x1b[0m (encoder)\n"},
      {test("encoder/c", "", true), false, "SKIP encoder/c\n"},
      {test("encoder/c"), false, "PASS encoder/c\n"},
      // A failure forgiven or not, a failed record shows as failed.
      {test("valid/d", "bad", true), false, "FAIL valid/d\n"},
  };
  for (const Case& c : cases) {
    colorSettings().on = c.colour;
    EXPECT_EQ(shortView(c.t), c.want) << c.t.Path << " colour " << c.colour;
  }
}

// The summary of empty Tests matches here because all tallies are zero and the summary ignores
// List; verbosity 5 behaves like 2.
TEST_F(TextReport, VerbositySelectsViews) {
  probekit::Tests tests;
  tests.List = {test("valid/pass"), test("valid/skip", "", true), test("valid/fail", "bad")};
  std::string failed = detailed(tests.List[2]);
  std::string summary = formatText(runner(false), probekit::Tests{}, 0);

  EXPECT_EQ(formatText(runner(false), tests, 0), failed + summary);
  EXPECT_EQ(formatText(runner(false), tests, 1),
            "PASS valid/pass\nSKIP valid/skip\n" + failed + summary);
  std::string all;
  for (const probekit::Test& t : tests.List) all += detailed(t);
  EXPECT_EQ(formatText(runner(false), tests, 2), all + summary);
  EXPECT_EQ(formatText(runner(false), tests, 5), all + summary);
}

// 1234 and 100 overrun the column widths, and both retry sentences appear in their plural and
// singular forms.
TEST_F(TextReport, Tallies) {
  probekit::Tests tests;
  tests.Skipped = 3;
  tests.PassedValid = 1234;
  tests.FailedValid = 100;
  tests.PassedEncoder = 5;
  tests.PassedInvalid = 483;
  tests.PassedOnRetry = 2;
  tests.NotRetried = 1;
  std::string head = "specprobe " + std::string(versionString()) + " [my-decoder -x] ";
  probekit::Runner r = runner(true);
  r.Version = "1.1.0";
  EXPECT_EQ(formatText(r, tests, 0),
            head +
                "[my-enc] TOML 1.1.0\n"
                "skipped tests: 3\n"
                "  valid tests: 1234 passed, 100 failed\n"
                "encoder tests:   5 passed,  0 failed\n"
                "invalid tests: 483 passed,  0 failed\n"
                "2 tests passed only when run again alone: slow machine?\n"
                "1 test that timed out was not run again: the retries kept timing out\n");

  // Swapped counts check the other wording: "1 test passed" and "4 tests ... were".
  tests = probekit::Tests{};
  tests.PassedOnRetry = 1;
  tests.NotRetried = 4;
  EXPECT_EQ(formatText(runner(false), tests, 0),
            head +
                "[no encoder] TOML 1.0.0\n"
                "  valid tests:   0 passed,  0 failed\n"
                "encoder tests: no encoder command given\n"
                "invalid tests:   0 passed,  0 failed\n"
                "1 test passed only when run again alone: slow machine?\n"
                "4 tests that timed out were not run again: the retries kept timing out\n");
}

TEST_F(TextReport, BriefShowsEveryTestOnOneLine) {
  probekit::Tests tests;
  // encoder/fail starts with blank lines, which failureLine skips before its heading.
  tests.List = {test("valid/pass"), test("valid/skip", "", true),
                test("valid/fail", "Values for key \"t\" don't match:\n  Expected: true"),
                test("encoder/fail", "\n\n  decode TOML from encoder:\n  line 1"),
                test("invalid/fail", "Expected an error, but no error was reported.")};
  std::string summary = formatText(runner(true), probekit::Tests{}, 0);
  const std::string failures =
      "FAIL valid/fail: Values for key \"t\" don't match: Expected: true\n"
      "FAIL encoder/fail: decode TOML from encoder: line 1\n"
      "FAIL invalid/fail: Expected an error, but no error was reported.\n";
  EXPECT_EQ(formatText(runner(true), tests, 0, true), failures + summary);
  // With -v (and more) the other tests too, one line each.
  for (int v : {1, 2})
    EXPECT_EQ(formatText(runner(true), tests, v, true),
              "PASS valid/pass\nSKIP valid/skip\n" + failures + summary);

  // With colour on only the label and name carry escapes; the failure text stays plain.
  colorSettings().on = true;
  EXPECT_EQ(briefView(tests.List[2]),
            "\x1b[1;38;5;0;48;5;224mFAIL\x1b[0m \x1b[1mvalid/fail\x1b[0m: Values for key \"t\" "
            "don't match: Expected: true\n");
}

// A heading alone says nothing: the lines under it say what went wrong.
TEST(FailureLine, AHeadingTakesTheLinesBelowIt) {
  const struct {
    const char* failure;
    const char* line;
  } cases[] = {
      {"Expected an error, but no error was reported.",
       "Expected an error, but no error was reported."},
      {"decode TOML from encoder:\n  line 3, column 5: expected a value",
       "decode TOML from encoder: line 3, column 5: expected a value"},
      {"Values for key \"t\" don't match:\n  Expected:     true\n  Your decoder: false",
       "Values for key \"t\" don't match: Expected: true, Your decoder: false"},
      {"error: bad key\nExit 1\n", "error: bad key"},  // a rejection: its first line
      {"heading:\n  a\n  b\n  c\n  d", "heading: a, b, c"},
      {"heading:\n  one\n\nThe worker wrote on standard error:\nx", "heading: one"},
      {"outer, neither:\n  Values for key \"s\" don't match:\n  Expected: ?",
       "outer, neither: Values for key \"s\" don't match: Expected: ?"},
      {"\n\n", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(failureLine(c.failure), c.line) << c.failure;
}

// All streams empty give "<empty>" blocks; the label says stderr, and no separate stderr block
// appears because Stderr is empty.
TEST_F(TextReport, EmptyStreams) {
  probekit::Test t = test("valid/x", "bad");
  t.Input = t.Output = t.Want = "";
  t.OutputFromStderr = true;
  EXPECT_EQ(detailed(t),
            "FAIL valid/x\n"
            "     bad\n"
            "\n"
            "     input sent to the decoder (PID 7):\n"
            "          <empty>\n"
            "\n"
            "     output from the decoder (PID 7) (stderr):\n"
            "          <empty>\n"
            "\n"
            "     want:\n"
            "          <empty>\n"
            "\n");
}

// Output "\n" is not empty, so it shows as one numbered empty line; the trailing space of "a = "
// is trimmed.
TEST_F(TextReport, StandardErrorBesideAnAnswerFollowsTheOutput) {
  probekit::Test t = test("invalid/x", "Expected an error, but no error was reported.");
  t.Input = "a = \n";
  t.Output = "\n";
  t.Stderr = "DEBUG: starting\n";
  EXPECT_EQ(detailed(t),
            "FAIL invalid/x\n"
            "     Expected an error, but no error was reported.\n"
            "\n"
            "     input sent to the decoder (PID 7):\n"
            "        1 \u2502 a =\n"
            "\n"
            "     output from the decoder (PID 7) (stdout):\n"
            "        1 \u2502\n"
            "\n"
            "     stderr from the decoder (PID 7):\n"
            "        1 \u2502 DEBUG: starting\n"
            "\n"
            "     want:\n"
            "       Exit code 1\n"
            "\n");
}

// Non-JSON output is shown as received with its trailing blank line dropped; the want block ends
// with the gutterless "Exit code 1".
TEST_F(TextReport, InvalidTestWantsExitCodeWithoutGutter) {
  colorSettings().on = true;
  probekit::Test t = test("invalid/x", "Expected an error, but no error was reported.");
  t.Output = "not json at all\n\n";
  t.Want = "";
  std::string view = detailed(t);
  EXPECT_NE(view.find("\x1b[38;5;244m        1 │\x1b[0m not json at all\n"), std::string::npos);
  const std::string tail = "\x1b[1m     want:\x1b[0m\n       Exit code 1\n\n";
  ASSERT_GE(view.size(), tail.size());
  EXPECT_EQ(view.substr(view.size() - tail.size()), tail);
}

// The middle empty failure line carries only the bar, which becomes a single space with colour
// off.
TEST_F(TextReport, FailureBarFollowsStyle) {
  probekit::Test t = test("valid/x", "first\n\nthird");
  const std::string bold = "\x1b[1m \x1b[0m";
  const std::string colourBar = "\x1b[1;38;5;0;48;5;224m \x1b[0m";

  colorSettings().on = true;
  std::string view = detailed(t);
  EXPECT_NE(view.find(colourBar + "    first\n" + colourBar + "\n" + colourBar + "    third\n"),
            std::string::npos);

  colorSettings().failureStyle = "\x1b[1m";
  view = detailed(t);
  EXPECT_NE(view.find(bold + "    first\n" + bold + "\n" + bold + "    third\n"),
            std::string::npos);

  colorSettings().on = false;
  view = detailed(t);
  EXPECT_NE(view.find("     first\n \n     third\n"), std::string::npos);
}

TEST_F(TextReport, NoEscapeByteWithColourOff) {
  probekit::Tests tests;
  tests.List = {test("valid/a"), test("valid/b", "", true), test("encoder/c", "bad\nlines"),
                test("invalid/d", "bad")};
  tests.List[2].Output = R"({"a": {"type": "integer", "value": "1"}})";
  tests.Skipped = 1;
  for (int verbosity : {0, 1, 2}) {
    colorSettings().on = false;
    EXPECT_EQ(formatText(runner(true), tests, verbosity).find('\x1b'), std::string::npos);
    colorSettings().on = true;
    EXPECT_NE(formatText(runner(true), tests, verbosity).find('\x1b'), std::string::npos);
  }
}

TEST_F(TextReport, IndentNumbersLines) {
  std::string text;
  for (int i = 1; i <= 100; ++i) text += "line\n";
  std::string numbered = indent(text + "\n\n", 7, true);
  const std::string first = "        1 │ line\n";
  EXPECT_EQ(numbered.substr(0, first.size()), first);
  const std::string last = "\n       100 │ line";
  EXPECT_EQ(numbered.substr(numbered.size() - last.size()), last);

  struct Case {
    std::string text;
    int n;
    bool numbered;
    std::string want;
  };
  const Case cases[] = {
      {"a  \t\n\n  b\n\n\n", 7, true, "        1 │ a\n        2 │\n        3 │   b"},
      {"a  \t\n\n  b\n\n\n", 4, false, "    a\n\n      b"},
      {"x", 0, true, " 1 │ x"},
      {"\n", 2, true, "   1 │"},
  };
  for (const Case& c : cases) EXPECT_EQ(indent(c.text, c.n, c.numbered), c.want) << c.text;
}

TEST_F(TextReport, IndentGutterColour) {
  colorSettings().on = true;
  EXPECT_EQ(indent("a\n\nb", 7, true),
            "\x1b[38;5;244m        1 │\x1b[0m a\n"
            "\x1b[38;5;244m        2 │\x1b[0m\n"
            "\x1b[38;5;244m        3 │\x1b[0m b");
}

TEST_F(TextReport, IndentWith) {
  EXPECT_EQ(indentWith("a\n\nb\n\n", "> "), "> a\n> \n> b");
  // Empty text still yields one prefix.
  EXPECT_EQ(indentWith("", "|"), "|");
}

// The path marks an encoder record, so both labels name the encoder; only Output is reformatted,
// and Want, though JSON, is shown as stored.
TEST_F(TextReport, OutputNotJSONShownAsReceived) {
  probekit::Test t = test("encoder/x", "bad");
  t.Output = "a = 1   \n[tbl]\n";
  t.Want = "{\"a\":1}";
  std::string view = detailed(t);
  // The program that ran is named: an encoder test's input went to the encoder.
  EXPECT_NE(view.find("     input sent to the encoder (PID 7):\n"), std::string::npos) << view;
  EXPECT_NE(
      view.find("     output from the encoder (PID 7) (stdout):\n        1 │ a = 1\n        2 │ "
                "[tbl]\n\n"),
      std::string::npos)
      << view;
  // The expected text is shown as stored, not re-formatted.
  EXPECT_NE(view.find("     want:\n        1 │ {\"a\":1}\n\n"), std::string::npos);
}

// Text from a program or a test file never drives the terminal, with colour
// on or off: only the report's own escapes are written raw.
TEST_F(TextReport, ControlsFromOutsideAreEscaped) {
  const std::string controls = "\x1b]0;t\x07\r\u009b\u202e\xff";
  // shown is the escaped form the report must write for controls.
  const std::string shown = R"(\x1b]0;t\a\r\u009b\u202e\xff)";
  probekit::Test t = test("valid/x", "Values don't match:\n  Your encoder: " + controls);
  t.Input = "a = 1" + controls + "\r\n";
  t.Output = controls + "\tout\n";
  t.Stderr = controls;
  t.Want = controls;
  for (bool on : {false, true}) {
    colorSettings().on = on;
    std::string view = detailed(t);
    size_t own = 0;
    // Every escape in the view must begin like one of the report's own sequences; with colour off
    // there must be none.
    for (size_t i = view.find('\x1b'); i != std::string::npos; i = view.find('\x1b', i + 1)) {
      EXPECT_TRUE(view.compare(i, 3, "\x1b[0") == 0 || view.compare(i, 3, "\x1b[1") == 0 ||
                  view.compare(i, 3, "\x1b[3") == 0)
          << view.substr(i, 10);
      ++own;
    }
    EXPECT_EQ(own > 0, on);
    // No raw carriage return, bell or 0xff byte, and no U+202E, may survive.
    EXPECT_EQ(view.find_first_of("\r\x07\xff"), std::string::npos) << view;
    EXPECT_EQ(view.find("\u202e"), std::string::npos) << view;
    EXPECT_NE(view.find("  Your encoder: " + shown + "\n"), std::string::npos) << view;
    EXPECT_NE(view.find("a = 1" + shown + "\\r\n"), std::string::npos) << view;
    // A tab stays a tab.
    EXPECT_NE(view.find(shown + "\tout\n"), std::string::npos) << view;
  }
}

// A test's name from a directory is escaped in every view, and -brief cuts
// a failure's first line, however long, with a note of what it left out.
TEST_F(TextReport, NamesEscapedAndBriefLinesCut) {
  const std::string name = "invalid/a\u202e\u0085\x1b[2J";
  const std::string shown = R"(invalid/a\u202e\u0085\x1b[2J)";
  EXPECT_EQ(shortView(test(name)), "PASS " + shown + "\n");
  EXPECT_EQ(shortView(test(name, "", true)), "SKIP " + shown + "\n");
  EXPECT_EQ(shortView(test(name, "bad")), "FAIL " + shown + "\n");
  EXPECT_EQ(briefView(test(name, "bad\x1b[2J")), "FAIL " + shown +
                                                     R"(: bad\x1b[2J)"
                                                     "\n");
  EXPECT_TRUE(detailed(test(name, "bad")).starts_with("FAIL " + shown + "\n"));

  // The heading takes the line below it ("... don't match: x") before the cut.
  const std::string key(5000, 'k');
  // The failure line is 5032 bytes: 16 before the key, 5000 k, 16 after. The cut keeps 300, that
  // is the 16-byte head and 284 k, and reports the other 4732.
  EXPECT_EQ(
      briefView(test("valid/deep", "Values for key \"" + key + "\" don't match:\n  x")),
      "FAIL valid/deep: Values for key \"" + std::string(284, 'k') + "... (4732 more bytes)\n");
}

}  // namespace
}  // namespace specprobe
