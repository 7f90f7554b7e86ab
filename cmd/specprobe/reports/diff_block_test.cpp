/*
 * Tests the diff block of the detailed view. It checks how canonicalTOML renders parsed documents,
 * and how testDiff compares valid tests (as re-rendered JSON) and encoder tests (as canonical
 * TOML). It also checks the cases where nothing is compared, where diffBlock places the block, and
 * how a long diff is cut. The colour and diff switches are process-wide, so a fixture saves them
 * around each test, turns colour off and turns the diff on; expected strings then carry no escape
 * codes.
 */
#include "cmd/specprobe/reports/diff_block.h"

#include <gtest/gtest.h>

#include "cmd/specprobe/reports/report_text.h"
#include "cmd/specprobe/reports/reports.h"
#include "probekit/toml/reader.h"

namespace specprobe {
namespace {

// The switches are process-wide: each test restores them.
class DiffBlock : public testing::Test {
 protected:
  // Saving comes before changing, so TearDown puts back the values that were there before the test
  // rather than the test's own.
  void SetUp() override {
    savedColor_ = colorSettings();
    savedDiff_ = diffEnabled();
    colorSettings().on = false;
    diffEnabled() = true;
  }
  void TearDown() override {
    colorSettings() = savedColor_;
    diffEnabled() = savedDiff_;
  }

 private:
  ColorSettings savedColor_;
  bool savedDiff_ = false;
};

// Reads the document as TOML 1.1.0 and fails the test on a read error, so each case below only
// checks the rendering.
std::string canonical(const std::string& doc) {
  probekit::toml::Value v;
  probekit::Error err = probekit::toml::read(doc, probekit::toml::Version::V1_1_0, v);
  EXPECT_FALSE(err) << err.text();
  return canonicalTOML(v);
}

TEST_F(DiffBlock, CanonicalTOML) {
  // Keys come out in byte order ("a" before "b", "" before "a b", "t.u" before "t.z"), and literal
  // strings become basic strings. Arrays of tables get indices, and the second [[x]] element,
  // having no keys, shows as x[1] = {}. The offset datetime keeps its written form.
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"b = 1\na = 'x'\n", "a = \"x\"\nb = 1\n"},
      {"[t]\nz = 1.0\n[t.u]\nd = 1979-05-27\n", "t.u.d = 1979-05-27\nt.z = 1.0\n"},
      {"a = [1, [true]]\ne = []\nt = {}\n", "a[0] = 1\na[1][0] = true\ne = []\nt = {}\n"},
      {"[[x]]\nn = 1\n[[x]]\n", "x[0].n = 1\nx[1] = {}\n"},
      {"\"a b\" = 1\n\"\" = 2\n", "\"\" = 2\n\"a b\" = 1\n"},
      {"when = 1979-05-27T07:32:00-08:00\n", "when = 1979-05-27T07:32:00-08:00\n"},
  };
  // Streaming doc names the input of a failing case.
  for (const auto& [doc, want] : cases) EXPECT_EQ(canonical(doc), want) << doc;
}

// A non-empty Failure makes the record count as failed. The path prefix picks the kind of test:
// the cases below use valid/, encoder/ and invalid/.
probekit::Test failed(std::string path, std::string want, std::string output) {
  probekit::Test t;
  t.Path = std::move(path);
  t.Failure = "wrong";
  t.Want = std::move(want);
  t.Output = std::move(output);
  return t;
}

TEST_F(DiffBlock, ValidTestDiffsPrettyJSON) {
  probekit::Test t =
      failed("valid/bool/bool",
             R"({"t": {"type": "bool", "value": "true"}, "f": {"type": "bool", "value": "false"}})",
             R"({"f":{"type":"bool","value":"false"},"t":{"type":"bool","value":"false"}})");
  // Both JSON texts are re-rendered with sorted keys and one top-level entry per line, so the
  // compact output and the spaced want line up. Only "t" differs, and the hunk spans all four
  // lines: "{", f, t, "}".
  EXPECT_EQ(testDiff(t),
            "--- want\n+++ output\n@@ -1,4 +1,4 @@\n {\n"
            "   \"f\": {\"type\": \"bool\", \"value\": \"false\"},\n"
            "-  \"t\": {\"type\": \"bool\", \"value\": \"true\"}\n"
            "+  \"t\": {\"type\": \"bool\", \"value\": \"false\"}\n }\n");
}

TEST_F(DiffBlock, EncoderTestDiffsCanonicalTOML) {
  // The want uses a [t] table and a literal string, and the output uses an inline table with
  // another key order. Both canonicalise to "a = 1" and "t.b = ...", so only the value of t.b is
  // marked.
  probekit::Test t = failed("encoder/x", "a = 1\n[t]\nb = 'x'\n", "t = {b = \"y\"}\na = 1\n");
  EXPECT_EQ(testDiff(t),
            "--- want\n+++ output\n@@ -1,2 +1,2 @@\n a = 1\n-t.b = \"x\"\n+t.b = \"y\"\n");
}

// Values that the judging counts equal are shown alike; the diff marks only
// what failed the test.
TEST_F(DiffBlock, MarksOnlyJudgedDifferences) {
  // intAsFloat is copied into the record's IntAsFloat before the diff, since the judging reads it
  // from the record.
  struct {
    const char* name;
    probekit::Test t;
    bool intAsFloat;
    const char* diff;
  } cases[] = {
      {"decoder",
       failed(
           "valid/x",
           R"({"d": {"type": "datetime", "value": "1979-05-27T07:32:00Z"},)"
           R"( "t": {"type": "time-local", "value": "07:32:00"},)"
           R"( "f": {"type": "float", "value": "1e+06"}, "s": {"type": "string", "value": "a"}})",
           R"({"d": {"type": "datetime", "value": "1979-05-27T07:32:00+00:00"},)"
           R"( "t": {"type": "time-local", "value": "07:32:00.000"},)"
           R"( "f": {"type": "float", "value": "1000000.0"}, "s": {"type": "string", "value": "b"}})"),
       false,
       "--- want\n+++ output\n@@ -1,6 +1,6 @@\n {\n"
       "   \"d\": {\"type\": \"datetime\", \"value\": \"1979-05-27T07:32:00Z\"},\n"
       "   \"f\": {\"type\": \"float\", \"value\": \"1e+06\"},\n"
       "-  \"s\": {\"type\": \"string\", \"value\": \"a\"},\n"
       "+  \"s\": {\"type\": \"string\", \"value\": \"b\"},\n"
       "   \"t\": {\"type\": \"time-local\", \"value\": \"07:32:00\"}\n }\n"},
      {"decoder under -int-as-float",
       failed(
           "valid/x",
           R"({"a": {"type": "integer", "value": "1"}, "b": {"type": "integer", "value": "2"}})",
           R"({"a": {"type": "float", "value": "1.0"}, "b": {"type": "float", "value": "2.5"}})"),
       true,
       "--- want\n+++ output\n@@ -1,4 +1,4 @@\n {\n"
       "   \"a\": {\"type\": \"integer\", \"value\": \"1\"},\n"
       "-  \"b\": {\"type\": \"integer\", \"value\": \"2\"}\n"
       "+  \"b\": {\"type\": \"float\", \"value\": \"2.5\"}\n }\n"},
      {"encoder",
       failed("encoder/x", "d = 1979-05-27T07:32:00Z\nn = 1\n",
              "d = 1979-05-27T07:32:00+00:00\nn = 2\n"),
       false, "--- want\n+++ output\n@@ -1,2 +1,2 @@\n d = 1979-05-27T07:32:00Z\n-n = 1\n+n = 2\n"},
      {"encoder under -int-as-float", failed("encoder/x", "a = 1.0\nb = 2.0\n", "a = 1\nb = 2.5\n"),
       true, "--- want\n+++ output\n@@ -1,2 +1,2 @@\n a = 1.0\n-b = 2.0\n+b = 2.5\n"},
  };
  // By reference, because the loop sets IntAsFloat on each case's record.
  for (auto& c : cases) {
    c.t.IntAsFloat = c.intAsFloat;
    EXPECT_EQ(testDiff(c.t), c.diff) << c.name;
  }
}

TEST_F(DiffBlock, EncoderOutputThatDoesNotReadIsShownAsWritten) {
  // Without seconds, a time is TOML 1.1.0 only: in a 1.0.0 run the answer
  // fails, and the diff shows why instead of the time re-read with ":00".
  probekit::Test t = failed("encoder/x", "[x]\nt = 07:32:00\n", "x.t = 07:32\n");
  // Under 1.0.0 the output "x.t = 07:32" does not read. Both sides are shown as written: the
  // want's two lines against the output's one, in hunk -1,2 +1.
  t.TOMLVersion = probekit::toml::Version::V1_0_0;
  EXPECT_EQ(testDiff(t),
            "--- want\n+++ output\n@@ -1,2 +1 @@\n-[x]\n-t = 07:32:00\n+x.t = 07:32\n");
  // Output that is not TOML at all is also shown as written.
  t.Output = "x.t = \n";
  EXPECT_EQ(testDiff(t), "--- want\n+++ output\n@@ -1,2 +1 @@\n-[x]\n-t = 07:32:00\n+x.t = \n");
}

// Each case leads to no diff and no block. They are: output that is not JSON, an expected document
// that does not read, an invalid test, output taken from standard error, a passing test, and texts
// that are equal once re-rendered.
TEST_F(DiffBlock, OnlyWhereThereIsSomethingToCompare) {
  const probekit::Test cases[] = {
      failed("valid/x", "{}", "not json"),
      failed("encoder/x", "a = ", "a = 1"),  // the expected document is at fault
      failed("invalid/x", "", "{}"),
      [] {
        probekit::Test t = failed("valid/x", "{}", R"({"a": 1})");
        // Output read from standard error is not compared.
        t.OutputFromStderr = true;
        return t;
      }(),
      [] {
        probekit::Test t = failed("valid/x", "{}", R"({"a": 1})");
        t.Failure.clear();  // passed
        return t;
      }(),
      failed("valid/x", "{\"a\": [1]}", "{\"a\":[1]}"),  // same once pretty-printed
  };
  for (const probekit::Test& t : cases) {
    EXPECT_EQ(testDiff(t), "") << t.Path << " " << t.Output;
    EXPECT_EQ(diffBlock(t), "") << t.Path << " " << t.Output;
  }
}

TEST_F(DiffBlock, InDetailedViewOnlyWithTheSwitch) {
  probekit::Test t = failed("encoder/x", "a = 1\n", "a = 2\n");
  diffEnabled() = false;
  std::string plain = detailed(t);
  diffEnabled() = true;
  std::string withDiff = detailed(t);
  // The label is indented five spaces and each diff line seven.
  const std::string block =
      "\n     diff (want \u2192 output):\n"
      "       --- want\n       +++ output\n       @@ -1 +1 @@\n       -a = 1\n       +a = 2\n";
  // The block goes before the closing empty line; the rest stays as it was.
  ASSERT_EQ(plain.back(), '\n');
  // The block goes in before the final line feed, and that line feed is then put back after it.
  EXPECT_EQ(withDiff, plain.substr(0, plain.size() - 1) + block + "\n");

  // With colour on, only the label is wrapped in the bold and reset codes.
  colorSettings().on = true;
  EXPECT_NE(detailed(t).find("\x1b[1m     diff (want \u2192 output):\x1b[0m\n"), std::string::npos);
}

// All 3000 keys differ, so the diff has 6003 lines: two file headers, one hunk header, 3000
// removals and 3000 additions. The note of 5003 more lines therefore means the first 1000 lines
// stay.
TEST_F(DiffBlock, LongDiffIsCut) {
  std::string want, have;
  for (int i = 0; i < 3000; ++i) {
    want += "k" + std::to_string(i) + " = 1\n";
    have += "k" + std::to_string(i) + " = 2\n";
  }
  std::string block = diffBlock(failed("encoder/x", want, have));
  EXPECT_NE(block.find("       ... 5003 more lines\n"), std::string::npos) << block.substr(0, 300);
  // The cut keeps the block well below the size of the full diff.
  EXPECT_LT(block.size(), size_t{40000});
}

}  // namespace
}  // namespace specprobe
