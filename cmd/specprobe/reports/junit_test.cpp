/*
 * Tests xmlEscape and the JUnit writer: escaping of markup, control characters and invalid UTF-8
 * in text and attribute modes; cutting at a byte limit without splitting a character; the exact
 * document for a small mixed run; the retried and flaky marks; an empty run; and that a ReportFile
 * fed by writeJUnit ends up holding the same text as formatJUnit.
 */
#include "cmd/specprobe/reports/junit.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "cmd/specprobe/files/report_file.h"

namespace specprobe {
namespace {

using namespace std::chrono_literals;

// Every case uses the default max, so nothing is cut and no "more bytes" note appears.
TEST(JUnit, Escape) {
  struct Case {
    std::string in;
    bool attribute;
    std::string out;
  };
  const std::string r = "\xEF\xBF\xBD";  // U+FFFD
  // A double quote stays raw in character data, and tab and line feed become references only in
  // attributes; carriage return is always written as a reference. When decodeUtf8 rejects a
  // sequence it advances one byte, so a bad sequence gets one replacement per byte, as the cases
  // with several replacements show.
  const Case cases[] = {
      {"a<b>&c", false, "a&lt;b&gt;&amp;c"},
      {"say \"hi\"", false, "say \"hi\""},
      {"say \"hi\"", true, "say &quot;hi&quot;"},
      {"a\tb\nc", false, "a\tb\nc"},
      {"a\tb\nc", true, "a&#9;b&#10;c"},
      {"a\r\nb", false, "a&#13;\nb"},
      {std::string("nul\0 esc\x1b bell\a", 15), false, "nul" + r + " esc" + r + " bell" + r},
      {"del\x7f", false, "del\x7f"},  // allowed in XML 1.0
      {"\xC3\xA9 \xE2\x86\x92 \xF0\x9F\x98\x80", false, "\xC3\xA9 \xE2\x86\x92 \xF0\x9F\x98\x80"},
      {"\x80x", false, r + "x"},                   // lone continuation byte
      {"\xC3", false, r},                          // cut sequence
      {"\xE2\x86", false, r + r},                  // cut sequence: each byte replaced
      {"\xC0\x80", false, r + r},                  // overlong
      {"\xED\xA0\x80", false, r + r + r},          // surrogate
      {"\xF4\x90\x80\x80", false, r + r + r + r},  // above U+10FFFF
      {"\xFF", false, r},
      {"\xEF\xBF\xBE\xEF\xBF\xBF", false, r + r},  // U+FFFE, U+FFFF
  };
  // Streaming the input makes a failing case identifiable.
  for (const Case& c : cases) EXPECT_EQ(xmlEscape(c.in, c.attribute), c.out) << c.in;
}

// The limit is checked before each character is taken: with "abcdef" and max 4, at i=4 the check
// 4+1>4 stops the loop and 6-4=2 bytes are noted. With max 3 and the two-byte character at i=2,
// 2+2>3 stops it, leaving 5-2=3 bytes.
TEST(JUnit, EscapeCutsAtCharacters) {
  EXPECT_EQ(xmlEscape("abcdef", false, 4), "abcd... (2 more bytes)");
  // The two-byte character would straddle the limit: it is left out whole.
  EXPECT_EQ(xmlEscape("ab\xC3\xA9z", false, 3), "ab... (3 more bytes)");
  // A text exactly max bytes long ends the loop normally, so no note is added.
  EXPECT_EQ(xmlEscape("abc", false, 3), "abc");
}

// Only the fields these tests compare are set; everything else keeps its default. The suite a
// record lands in follows its path, as the expected documents show.
probekit::Test record(std::string path, std::string failure, std::string output, bool skipped,
                      probekit::Duration elapsed) {
  probekit::Test t;
  t.Path = std::move(path);
  t.Failure = std::move(failure);
  t.Output = std::move(output);
  t.Skipped = skipped;
  t.Elapsed = elapsed;
  return t;
}

// The totals are sums over all records: 12+1500+0+2 ms gives time 1.514, and the valid suite's
// 12+1500 ms gives 1.512. The two failures are valid/b and invalid/c, and encoder/a is the one
// skip.
TEST(JUnit, Document) {
  probekit::Tests t;
  t.List = {
      record("valid/a", "", "{}\n", false, 12ms),
      record("valid/b", "Values for key \"x\" don't match:\n  want 1", "<&>", false, 1500ms),
      record("encoder/a", "", "", true, 0ms),
      record("invalid/c", "Expected an error\x01", "", false, 2ms),
  };
  // Stderr is written as system-err after system-out.
  t.List[0].Stderr = "DEBUG <start>\n";  // beside the answer
  // A non-empty reason turns the bare skipped element into one with a message attribute.
  t.List[2].SkipReason = "a known failure, listed with -skip";
  EXPECT_EQ(formatJUnit(t), R"(<?xml version="1.0" encoding="UTF-8"?>
<testsuites name="specprobe" tests="4" failures="2" errors="0" skipped="1" time="1.514">
  <testsuite name="valid" tests="2" failures="1" errors="0" skipped="0" time="1.512">
    <testcase name="valid/a" classname="valid" time="0.012">
      <system-out>{}
</system-out>
      <system-err>DEBUG &lt;start&gt;
</system-err>
    </testcase>
    <testcase name="valid/b" classname="valid" time="1.500">
      <failure message="Values for key &quot;x&quot; don't match:">Values for key "x" don't match:
  want 1</failure>
      <system-out>&lt;&amp;&gt;</system-out>
    </testcase>
  </testsuite>
  <testsuite name="encoder" tests="1" failures="0" errors="0" skipped="1" time="0.000">
    <testcase name="encoder/a" classname="encoder" time="0.000">
      <skipped message="a known failure, listed with -skip"/>
    </testcase>
  </testsuite>
  <testsuite name="invalid" tests="1" failures="1" errors="0" skipped="0" time="0.002">
    <testcase name="invalid/c" classname="invalid" time="0.002">
      <failure message="Expected an error�">Expected an error�</failure>
    </testcase>
  </testsuite>
</testsuites>
)");
}

// Both records get a retry timeout and a first failure. The passed one shows the first line of its
// first failure as the flaky message, with the whole text as the body.
TEST(JUnit, RetriedTests) {
  probekit::Tests t;
  t.List = {record("valid/passed", "", "", false, 3ms),
            record("valid/failed",
                   "command timed out after 1s, and again after 10s when run "
                   "alone",
                   "", false, 10000ms)};
  for (probekit::Test& r : t.List) {
    r.RetryTimeout = 10s;
    r.FirstFailure = "command timed out after 1s\nstderr";
  }
  std::string doc = formatJUnit(t);
  // Both carry the mark; the one that passed keeps its first failure as a
  // flaky one, the one that failed says so in its failure.
  EXPECT_NE(doc.find(R"(    <testcase name="valid/passed" classname="valid" time="0.003">
      <properties>
        <property name="retried" value="true"/>
      </properties>
      <flakyFailure message="command timed out after 1s">command timed out after 1s
stderr</flakyFailure>
    </testcase>
    <testcase name="valid/failed" classname="valid" time="10.000">
      <properties>
        <property name="retried" value="true"/>
      </properties>
      <failure message="command timed out after 1s, and again after 10s when run alone">)"),
            std::string::npos)
      << doc;
  // A record that still failed gets only its failure, never a flakyFailure.
  EXPECT_EQ(doc.find("<flakyFailure", doc.find("valid/failed")), std::string::npos);
}

// With no records, every suite is written self-closed, with zero counts and a time of 0.000.
TEST(JUnit, EmptyRun) {
  std::string doc = formatJUnit(probekit::Tests{});
  EXPECT_NE(doc.find("<testsuites name=\"specprobe\" tests=\"0\""), std::string::npos);
  EXPECT_NE(doc.find("<testsuite name=\"encoder\" tests=\"0\" failures=\"0\" errors=\"0\" "
                     "skipped=\"0\" time=\"0.000\"/>"),
            std::string::npos);
}

// open and write each return a false value on success, as these asserts expect.
TEST(JUnit, File) {
  char dir[] = "/tmp/specprobe-junit-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string path = std::string(dir) + "/out.xml";
  {
    ReportFile f;
    ASSERT_FALSE(f.open(path));
    ASSERT_FALSE(f.write([](const ReportSink& sink) { writeJUnit(probekit::Tests{}, sink); }));
  }
  std::ifstream in(path);
  std::stringstream got;
  got << in.rdbuf();
  EXPECT_EQ(got.str(), formatJUnit(probekit::Tests{}));
  // The file goes first because rmdir only removes an empty directory.
  std::remove(path.c_str());

  rmdir(dir);
}

}  // namespace
}  // namespace specprobe
