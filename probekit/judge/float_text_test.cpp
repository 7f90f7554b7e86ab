/*
 * Checks readFloat against texts it must accept, with their exact values and the sign of zero, and
 * against texts it must refuse.
 */
#include "probekit/judge/float_text.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace probekit {
namespace {

TEST(FloatText, Reads) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* text;
    double value;
  } cases[] = {
      {"0", 0},
      {"-0", -0.0},
      {"+1.5", 1.5},
      {"1e+06", 1e6},
      {"1000000.0", 1e6},
      {"6.626e-34", 6.626e-34},
      {"5E+22", 5e22},
      {"5.", 5},
      {".5", 0.5},
      {"inf", inf},
      {"+Infinity", inf},
      {"-inf", -inf},
      {"1.7976931348623157e308", 1.7976931348623157e308},
      {"1e-400", 0},  // below the range: the nearest value
      {"-1e-99999999999999999999", -0.0},
      {"0e99999999999999999999", 0},
  };
  for (const Case& c : cases) {
    // v starts at 12345, which no case expects, so a readFloat that returns true without writing
    // out fails the comparison.
    double v = 12345;
    ASSERT_TRUE(readFloat(c.text, v)) << c.text;
    EXPECT_EQ(v, c.value) << c.text;
    // EXPECT_EQ treats -0.0 and 0 as equal, so the sign bit is compared on its own; this is what
    // separates "-0" and "-1e-99999999999999999999" from "0".
    EXPECT_EQ(std::signbit(v), std::signbit(c.value)) << c.text;
  }
}

TEST(FloatText, Refuses) {
  for (const char* text : {"",
                           "+",
                           "-",
                           ".",
                           "e5",
                           "1e",
                           "1e+",
                           "1.5.2",
                           "1_000",
                           "0x10",
                           "0x1p-2",
                           "nan",
                           "nan(1)",
                           " 1",
                           "1 ",
                           "++1",
                           "1e400",
                           "-1e400",
                           "1.7976931348623159e308",
                           "infinit",
                           "1,5",
                           "١"}) {
    double v = 0;
    // Only the false result is checked; what readFloat leaves in v after a refusal is not
    // asserted.
    EXPECT_FALSE(readFloat(text, v)) << text;
  }
}

}  // namespace
}  // namespace probekit
