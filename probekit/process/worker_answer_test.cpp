/*
 * Checks AnswerReader, the reader that takes a worker's one-line JSON answer as it arrives,
 * against the rules in its header: how escaped texts decode, which members count and when they are
 * ok, which lines are refused and with what reason, the limit on each decoded text, and the bound
 * on the whole line. Most cases go through readBothWays, which feeds a line in one call and again
 * one byte per call, then runs the same checks on both readers. A state carried wrongly from one
 * feed call to the next then shows up as a difference between the two. Every test builds fresh
 * readers, so no state is shared between cases.
 */
#include "probekit/process/worker_answer.h"

#include <gtest/gtest.h>

#include <string>

namespace probekit {
namespace {

// Small enough that the limit tests need only a few KiB of input; the expected error texts show it
// as 1 KiB.
constexpr size_t kLimit = 1024;

// Feeds the line whole, and again one byte at a time: how the bytes come
// must not matter.
template <typename Check>
void readBothWays(const std::string& line, Check check) {
  AnswerReader whole(kLimit);
  size_t took = whole.feed(line);
  check(whole, took, "whole");
  AnswerReader bytes(kLimit);
  size_t taken = 0;
  for (char c : line) {
    // Once a reader is complete or bad it takes nothing more, so the loop stops there and taken
    // counts the same bytes a whole feed would report.
    if (bytes.complete() || bytes.bad()) break;
    taken += bytes.feed(std::string_view(&c, 1));
  }
  check(bytes, taken, "byte by byte");
}

TEST(AnswerReader, DecodesTheTextsAsTheProgramWouldHaveWrittenThem) {
  struct Case {
    std::string escaped, decoded;
  } cases[] = {
      {R"(plain)", "plain"},
      {R"(\"\\\/\b\f\n\r\t)", "\"\\/\b\f\n\r\t"},
      {R"(\u00e9\u20ac)", "\xc3\xa9\xe2\x82\xac"},
      {"\xc3\xa9 raw", "\xc3\xa9 raw"},
      {R"(\ud83d\udcc3)", "\xf0\x9f\x93\x83"},  // a surrogate pair
      // A byte that was not UTF-8, escaped as Python's surrogateescape
      // keeps it, is that byte again; other lone surrogates are U+FFFD.
      {R"(a\udcc3\udc80\udcffb)",
       "a\xc3\x80\xff"
       "b"},
      {R"(\udc41)", "\xef\xbf\xbd"},
      {R"(\ud800x)", "\xef\xbf\xbdx"},
      {R"(x\ud800)", "x\xef\xbf\xbd"},
      {R"(\ud800\n)", "\xef\xbf\xbd\n"},
      {R"(\ud800\ud801\udc00)", "\xef\xbf\xbd\xf0\x90\x90\x80"},
      {R"(\u0000)", std::string(1, '\0')},
      {"\xff\xfe taken as they are", "\xff\xfe taken as they are"},
  };
  for (const auto& c : cases) {
    // Each escaped text sits in "stderr" of an otherwise valid answer, so only its decoding
    // differs from case to case. No "stdout" is given, which is why out.present must be false.
    std::string line = R"({"id": 7, "exit": 1, "stderr": ")" + c.escaped + "\"}\n";
    readBothWays(line, [&](const AnswerReader& a, size_t took, const char* how) {
      ASSERT_TRUE(a.complete()) << c.escaped << " " << how << ": " << a.bad().text();
      EXPECT_EQ(took, line.size());
      EXPECT_EQ(a.errText, c.decoded) << c.escaped << " " << how;
      EXPECT_TRUE(a.err.ok);
      EXPECT_FALSE(a.out.present);
    });
  }
}

TEST(AnswerReader, KeepsTheFourMembersAndChecksTheRestAsJSON) {
  std::string line =
      "\xEF\xBB\xBF { \"\\u0069d\" : -0 ,\"other\": [1, -2.5e+3, {\"id\": 9, \"s\": \"\\udcc3\"}, "
      "true, false, null, [], {}], \"stdout\": \"first\", \"exit\": 0, \"stdout\": \"second\" "
      "}\r\nnext";
  readBothWays(line, [&](const AnswerReader& a, size_t took, const char* how) {
    ASSERT_TRUE(a.complete()) << how << ": " << a.bad().text();
    EXPECT_EQ(took, line.size() - 4) << how;  // not "next"
    EXPECT_TRUE(a.id.ok);
    EXPECT_EQ(a.idValue, 0);
    EXPECT_TRUE(a.exit.ok);
    EXPECT_EQ(a.exitValue, 0);
    EXPECT_EQ(a.outText, "second");  // the last of a member given twice
    EXPECT_FALSE(a.err.present);
  });
}

TEST(AnswerReader, MembersOfTheWrongKind) {
  struct Case {
    std::string line;
    bool idOk, exitOk, outOk;
  } cases[] = {
      {R"({"id": "1", "exit": 1.0, "stdout": 5})", false, false, false},
      {R"({"id": 1e2, "exit": [1], "stdout": null})", false, false, false},
      {R"({"id": 99999999999999999999, "exit": -1, "stdout": {}})", false, true, false},
      {R"({"id": 9223372036854775807, "exit": 255, "stdout": ""})", true, true, true},
  };
  // Every line is valid JSON, so each reader completes with all three members present, and only
  // the kind of each value decides ok. 1.0 and 1e2 are not integers. Twenty nines are past int64,
  // but 9223372036854775807 is exactly its maximum, so it is ok.
  for (const auto& c : cases) {
    AnswerReader a(kLimit);
    a.feed(c.line + "\n");
    ASSERT_TRUE(a.complete()) << c.line << ": " << a.bad().text();
    EXPECT_EQ(a.id.ok, c.idOk) << c.line;
    EXPECT_EQ(a.exit.ok, c.exitOk) << c.line;
    EXPECT_EQ(a.out.ok, c.outOk) << c.line;
    EXPECT_TRUE(a.id.present && a.exit.present && a.out.present);
  }
}

TEST(AnswerReader, LinesThatAreNoAnswer) {
  struct Case {
    std::string line, why;
  } cases[] = {
      {"this is not JSON\n", "it is not JSON (at byte 2: invalid literal)"},
      {"\n", "it is not JSON (at byte 1: unexpected end of the line)"},
      {"[1, {\"id\": 1}]\n", "it is not a JSON object"},
      {"\"text\"\n", "it is not a JSON object"},
      {"{\"id\": 1,}\n", "it is not JSON (at byte 10: expected a member name, not '}')"},
      {"{\"id\" 1}\n", "it is not JSON (at byte 7: expected ':', not '1')"},
      {"{\"id\": 01}\n", "it is not JSON (at byte 9: expected ',' or '}', not '1')"},
      {"{\"id\": -}\n", "it is not JSON (at byte 9: invalid number)"},
      {"{\"id\": 1.}\n", "it is not JSON (at byte 10: invalid number)"},
      {"{\"a\": [1, 2}\n", "it is not JSON (at byte 12: unexpected '}')"},
      {"{\"a\": \"x\\u12g4\"}\n", "it is not JSON (at byte 13: invalid \\u escape)"},
      {"{\"a\": \"\\q\"}\n", "it is not JSON (at byte 9: invalid escape \\q)"},
      {"{\"a\": \"x\x01\"}\n",
       "it is not JSON (at byte 9: unescaped control character byte 0x01 in a string)"},
      {"{\"a\": \"x\n", "it is not JSON (at byte 9: unexpected end of the line)"},
      {"{\"a\": 1} {}\n", "it is not JSON (at byte 10: expected the end of the line, not '{')"},
      {"\xEF\xBB{}\n", "it is not JSON (at byte 3: unexpected '{')"},
      {std::string("{\"a\": \"\0\"}\n", 11), "it holds a NUL byte"},
  };
  // Byte positions count from 1 and name the byte that broke the syntax. For example, in {"id" 1}
  // the '1' is byte 7, where ':' was due. None of these lines breaks a size bound, so oversized
  // stays false.
  for (const auto& c : cases) {
    readBothWays(c.line, [&](const AnswerReader& a, size_t, const char* how) {
      EXPECT_FALSE(a.complete()) << c.line;
      EXPECT_EQ(a.bad().text(), c.why) << how << ": " << c.line;
      EXPECT_FALSE(a.oversized());
    });
  }
}

// The limit is for each decoded text, as for the output streams of a
// program run once, not for the escaped line.
TEST(AnswerReader, LimitsEachDecodedText) {
  std::string escaped;
  for (size_t i = 0; i < kLimit; ++i) escaped += "\\u0001";
  AnswerReader fits(kLimit);
  fits.feed("{\"id\": 1, \"exit\": 1, \"stdout\": \"" + escaped + "\", \"stderr\": \"" + escaped +
            "\"}\n");
  ASSERT_TRUE(fits.complete()) << fits.bad().text();
  EXPECT_EQ(fits.errText, std::string(kLimit, '\x01'));

  AnswerReader over(kLimit);
  // One decoded byte over the limit: the line is refused as oversized, and none of the text is
  // kept.
  over.feed("{\"id\": 1, \"exit\": 1, \"stderr\": \"" + escaped + "x\"}\n");
  EXPECT_EQ(over.bad().text(), "its \"stderr\" is larger than 1 KiB");
  EXPECT_TRUE(over.oversized());
  EXPECT_TRUE(over.errText.empty());

  // Whatever else the line holds, it ends somewhere.
  AnswerReader endless(kLimit);
  // This array never closes, so only the bound on the line's length can end the read.
  endless.feed("{\"padding\": [");
  std::string spaces(size_t{1} << 16, ' ');
  while (!endless.bad()) endless.feed(spaces);
  EXPECT_EQ(endless.bad().text(), "it is larger than 1036 KiB");
}

TEST(AnswerReader, DeepNestingCostsNoStack) {
  const size_t depth = 1000000;
  std::string line = "{\"x\": " + std::string(depth, '[') + std::string(depth, ']') +
                     ", \"id\": 3, \"exit\": 0}\n";
  // The limit is raised from kLimit because this line, over two million bytes, is longer than the
  // 1036 KiB line bound that kLimit gives above.
  AnswerReader a(size_t{1} << 20);
  EXPECT_EQ(a.feed(line), line.size());
  ASSERT_TRUE(a.complete()) << a.bad().text();
  EXPECT_EQ(a.idValue, 3);
}

TEST(AnswerReader, QuotesTheStartOfALongLine) {
  AnswerReader a(kLimit);
  a.feed("{\"a\": tru" + std::string(500, 'e') + "\n");
  // The 509-byte line, newline excluded, is cut to its first 10 bytes, {"a": true, and the rest is
  // counted: 509 - 10 = 499.
  EXPECT_EQ(a.quotedHead(10), "\"{\\\"a\\\": true... (499 more bytes)\"");
  AnswerReader shortLine(kLimit);
  shortLine.feed("nope\n");
  // A head within max bytes is quoted whole, with no count of further bytes.
  EXPECT_EQ(shortLine.quotedHead(10), "\"nope\"");
}

}  // namespace
}  // namespace probekit
