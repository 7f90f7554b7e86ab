#include "probekit/text/quote.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace probekit {
namespace {

TEST(Quote, Text) {
  struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"", R"("")"},
      {"valid/array/empty", R"("valid/array/empty")"},
      {"a \"b\" \\c", R"("a \"b\" \\c")"},
      {"\a\b\f\n\r\t\v", R"("\a\b\f\n\r\t\v")"},
      {std::string("\0\x01\x1f\x7f", 4), R"("\x00\x01\x1f\x7f")"},
      // Letters, marks, numbers, punctuation and symbols stay.
      {"\u00e9\u65e5\u672c \u0301 \u00bd \u00a7 \u20ac \U0001f600 \ufffd",
       "\"\u00e9\u65e5\u672c \u0301 \u00bd \u00a7 \u20ac \U0001f600 \ufffd\""},
      // Invalid UTF-8: each byte on its own.
      {"\xff", R"("\xff")"},
      {"a\xc3", R"("a\xc3")"},
      {"\xc3(", R"("\xc3(")"},
      {"\xc0\xaf", R"("\xc0\xaf")"},                  // overlong
      {"\xed\xa0\x80", R"("\xed\xa0\x80")"},          // surrogate
      {"\xf4\x90\x80\x80", R"("\xf4\x90\x80\x80")"},  // above U+10FFFF
      // Other characters that do not print.
      {"\u0085", R"("\u0085")"},
      {"\u00a0", R"("\u00a0")"},
      {"\u00ad", R"("\u00ad")"},
      {"\u0378", R"("\u0378")"},  // unassigned
      {"\u2028\u2029", R"("\u2028\u2029")"},
      {"\u3000", R"("\u3000")"},
      {"\ufeff", R"("\ufeff")"},
      {"\ue000", R"("\ue000")"},
      {"\U000e0001", R"("\U000e0001")"},
      {"\U0010ffff", R"("\U0010ffff")"},
  };
  for (const auto& c : cases) EXPECT_EQ(quote(c.in), c.out) << c.out;
}

TEST(Quote, List) {
  EXPECT_EQ(quoteList({}), "[]");
  EXPECT_EQ(quoteList({"a"}), R"(["a"])");
  EXPECT_EQ(quoteList({"my-decoder", "-v x", "\t"}), R"(["my-decoder" "-v x" "\t"])");
}

TEST(Quote, CutToALength) {
  EXPECT_EQ(quoteCut("abc", 3), R"("abc")");
  EXPECT_EQ(quoteCut("abcd", 3), R"("abc"... (1 more bytes))");
  // The cut falls before a character, not inside it.
  EXPECT_EQ(quoteCut("ab\u00e9z", 3), R"("ab"... (3 more bytes))");
  EXPECT_EQ(quoteListCut({"a", "bcd", "e"}, 2, 2),
            R"(["a" "bc"... (1 more bytes) ... and 1 more])");
  EXPECT_EQ(quoteListCut({}, 2, 0), "[]");
}

TEST(EscapeControls, WhatDrivesATerminalIsEscaped) {
  struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"", ""},
      {"plain text\n\twith a tab\n", "plain text\n\twith a tab\n"},
      // Backslashes, quotes and printable characters stay as they are.
      {R"(a\n "b" \u00e9)", R"(a\n "b" \u00e9)"},
      {"\u00e9\u65e5 \U0001f600 \u00a0 \u2028", "\u00e9\u65e5 \U0001f600 \u00a0 \u2028"},
      // C0 controls but line feed and tab, and DEL.
      {"\x1b]0;title\x07", R"(\x1b]0;title\a)"},
      {"\x1b[2J\r\b\f\v", R"(\x1b[2J\r\b\f\v)"},
      {std::string("\0\x01\x1f\x7f", 4), R"(\x00\x01\x1f\x7f)"},
      {"line\r\n", "line\\r\n"},
      // C1 controls, the CSI among them.
      {"\u0080\u009b31m\u009f", R"(\u0080\u009b31m\u009f)"},
      // The bidirectional controls.
      {"\u202eevil\u202c", R"(\u202eevil\u202c)"},
      {"\u202a\u202b\u202d\u2066\u2067\u2068\u2069\u200e\u200f\u061c",
       R"(\u202a\u202b\u202d\u2066\u2067\u2068\u2069\u200e\u200f\u061c)"},
      // Bytes that are not UTF-8, one at a time; a lone 0x9b is a CSI to a
      // terminal that is not UTF-8.
      {"\xff\x9b[1m\xc3", R"(\xff\x9b[1m\xc3)"},
      {"\xed\xa0\x80", R"(\xed\xa0\x80)"},
  };
  for (const auto& c : cases) EXPECT_EQ(escapeControls(c.in), c.out) << quote(c.in);
}

TEST(FormatFloat, ShortestDigitsWithTheExponentRule) {
  struct {
    double f;
    const char* text;
  } cases[] = {
      {0.0, "0"},
      {-0.0, "-0"},
      {1, "1"},
      {-1.5, "-1.5"},
      {0.1, "0.1"},
      {0.30000000000000004, "0.30000000000000004"},
      {3.14159, "3.14159"},
      {12345.678, "12345.678"},
      {100000, "100000"},
      {123456, "123456"},
      {999999, "999999"},
      {1e6, "1e+06"},
      {1234567, "1.234567e+06"},
      {-1e6, "-1e+06"},
      {1e21, "1e+21"},
      {1e100, "1e+100"},
      {0.0001, "0.0001"},
      {0.00012, "0.00012"},
      {0.00001, "1e-05"},
      {1.5e-5, "1.5e-05"},
      {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {std::numeric_limits<double>::infinity(), "+Inf"},
      {-std::numeric_limits<double>::infinity(), "-Inf"},
      {std::nan(""), "NaN"},
  };
  for (const auto& c : cases) EXPECT_EQ(formatFloat(c.f), c.text) << c.text;
}

}  // namespace
}  // namespace probekit
