#include "probekit/toml/scalars.h"

#include <gtest/gtest.h>

namespace probekit::toml {
namespace {

// Integers of any size, as the wide reading and the reducer's simpler
// literals need them.
TEST(DecimalText, AnyBaseAnySize) {
  struct Case {
    const char* digits;
    int base;
    bool negative;
    const char* want;
  };
  const Case cases[] = {
      {"0", 10, false, "0"},
      {"000", 16, true, "0"},
      {"ff", 16, false, "255"},
      {"DEAD_beef", 16, false, "3735928559"},
      {"1_000", 8, false, "512"},
      {"11111111", 2, true, "-255"},
      {"ffffffffffffffffff", 16, false, "4722366482869645213695"},
      {"9999999999999999999", 10, false, "9999999999999999999"},
      {"12", 2, false, ""},
      {"0g", 16, false, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DecimalText(c.digits, c.base, c.negative), c.want) << c.digits << " base " << c.base;
}

}  // namespace
}  // namespace probekit::toml
