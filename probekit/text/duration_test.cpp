/*
 * Checks durationText and parseDuration against tables of nanosecond counts and texts, including
 * both int64 extremes. It also checks that each parse error names its problem, and that the text
 * written for a count reads back as the same count.
 */
#include "probekit/text/duration.h"

#include <gtest/gtest.h>

#include <limits>

namespace probekit {
namespace {

// kMin has one nanosecond more magnitude than kMax, so its text ends in ...808 where kMax's ends
// in ...807.
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();

TEST(Duration, Text) {
  struct {
    int64_t ns;
    const char* text;
  } cases[] = {
      {0, "0s"},
      {1, "1ns"},
      {750, "750ns"},
      {1000, "1\u00b5s"},
      {1500, "1.5\u00b5s"},
      {999999, "999.999\u00b5s"},
      {1000000, "1ms"},
      {1250000, "1.25ms"},
      {500000000, "500ms"},
      {999999999, "999.999999ms"},
      {1000000000, "1s"},
      {1500000000, "1.5s"},
      {2000000001, "2.000000001s"},
      {60000000000, "1m0s"},
      {90000000000, "1m30s"},
      {3600000000000, "1h0m0s"},
      {3723500000000, "1h2m3.5s"},
      {-1000000000, "-1s"},
      {-1, "-1ns"},
      {kMax, "2562047h47m16.854775807s"},
      {kMin, "-2562047h47m16.854775808s"},
  };
  for (const auto& c : cases) EXPECT_EQ(durationText(Duration(c.ns)), c.text) << c.ns;
}

// Covers signs, a bare fraction, a trailing point, mixed units, both micro spellings, fraction
// digits beyond what is kept, and both extremes.
TEST(Duration, Parse) {
  struct {
    const char* text;
    int64_t ns;
  } cases[] = {
      {"0", 0},
      {"-0", 0},
      {"+0", 0},
      {"0s", 0},
      {"1s", 1000000000},
      {"+1s", 1000000000},
      {"-1s", -1000000000},
      {"1.5s", 1500000000},
      {".5s", 500000000},
      {"1.s", 1000000000},
      {"300ms", 300000000},
      {"1m30s", 90000000000},
      {"1h", 3600000000000},
      {"1.5h", 5400000000000},
      {"1h2m3s4ms5us6ns", 3723004005006},
      {"10ns", 10},
      {"1us", 1000},
      {"1\u00b5s", 1000},  // micro sign
      {"1\u03bcs", 1000},  // Greek mu
      {"1.0000000000000000000000001s", 1000000000},
      {"9223372036854775807ns", kMax},
      {"-9223372036854775808ns", kMin},
      {"2562047h47m16.854775807s", kMax},
  };
  for (const auto& c : cases) {
    // Starts nonzero, so a parse that returned without writing the count would show 12345 in the
    // zero cases.
    Duration d(12345);
    Error err = parseDuration(c.text, d);
    // An Error tests false on success; its text is printed to show why a case failed.
    EXPECT_FALSE(err) << c.text << ": " << err.text();
    EXPECT_EQ(d.count(), c.ns) << c.text;
  }
}

// The unit is every byte up to the next digit or point, so "1s-1s" fails on unit "s-" and "1 s" on
// " s", not on the sign or the space.
TEST(Duration, ParseErrorsNameTheProblem) {
  struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"", "time: invalid duration \"\""},
      {"-", "time: invalid duration \"-\""},
      {"s", "time: invalid duration \"s\""},
      {".s", "time: invalid duration \".s\""},
      {"1s-1s", "time: unknown unit \"s-\" in duration \"1s-1s\""},
      {"1", "time: missing unit in duration \"1\""},
      {"1s5", "time: missing unit in duration \"1s5\""},
      {"1x", "time: unknown unit \"x\" in duration \"1x\""},
      {"1 s", "time: unknown unit \" s\" in duration \"1 s\""},
      {"1S", "time: unknown unit \"S\" in duration \"1S\""},
      {"9223372036854775808ns", "time: invalid duration \"9223372036854775808ns\""},
      {"2562048h", "time: invalid duration \"2562048h\""},
      {"99999999999999999999s", "time: invalid duration \"99999999999999999999s\""},
      {"-9223372036854775808ns1ns", "time: invalid duration \"-9223372036854775808ns1ns\""},
      {"9223372036854775808ns9223372036854775808ns",
       "time: invalid duration \"9223372036854775808ns9223372036854775808ns\""},
  };
  for (const auto& c : cases) {
    Duration d(0);
    EXPECT_EQ(parseDuration(c.text, d).text(), c.error) << c.text;
  }
}

// Each count is written, then parsed; ASSERT ends the test at the first text that does not read.
TEST(Duration, TextReadsBack) {
  for (int64_t ns : {int64_t{1}, int64_t{1500}, int64_t{1250000}, int64_t{90000000000},
                     int64_t{3723500000001}, int64_t{-42}, kMax, kMin}) {
    Duration d(0);
    ASSERT_FALSE(parseDuration(durationText(Duration(ns)), d)) << ns;
    EXPECT_EQ(d.count(), ns);
  }
}

}  // namespace
}  // namespace probekit
