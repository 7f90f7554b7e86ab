/*
 * Checks versionFromArgs on each flag spelling, on repeated flags and aliases, and on arguments it
 * must reject.
 */
#include "probekit/toml/version_name.h"

#include <gtest/gtest.h>

#include <vector>

namespace probekit::toml {
namespace {

TEST(TomlVersionArgs, ReadsTheVersionFlag) {
  const struct {
    std::vector<const char*> args;
    bool ok;
    Version want;
  } cases[] = {
      {{"tool"}, true, Version::V1_0_0},
      {{"tool", "-toml=1.1"}, true, Version::V1_1_0},
      {{"tool", "--toml=1.1.0"}, true, Version::V1_1_0},
      {{"tool", "-toml", "1.1"}, true, Version::V1_1_0},
      {{"tool", "-toml=1.1", "-toml=1.0.0"}, true, Version::V1_0_0},
      {{"tool", "-toml=latest"}, true, Version::V1_0_0},
      {{"tool", "-toml=1.2"}, false, Version::V1_0_0},
      {{"tool", "-toml"}, false, Version::V1_0_0},
      {{"tool", "-v"}, false, Version::V1_0_0},
  };
  for (const auto& c : cases) {
    // Starting from V1_0_0 lets the case with no flag expect the value left untouched.
    Version v = Version::V1_0_0;
    EXPECT_EQ(versionFromArgs(static_cast<int>(c.args.size()), c.args.data(), v), c.ok)
        << c.args.back();
    // The version is checked only on success; the last argument labels each failure.
    if (c.ok) {
      EXPECT_EQ(v, c.want) << c.args.back();
    }
  }
}

}  // namespace
}  // namespace probekit::toml
