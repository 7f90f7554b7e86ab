#include "cmd/specprobe/run/run_settings.h"

#include <gtest/gtest.h>

namespace specprobe {
namespace {

using Args = std::vector<std::string>;

TEST(SplitWords, WhiteSpaceRuns) {
  EXPECT_EQ(splitWords("  a\tb \n c  "), (Args{"a", "b", "c"}));
  EXPECT_EQ(splitWords("my-decoder --strict --x=1"), (Args{"my-decoder", "--strict", "--x=1"}));
  EXPECT_TRUE(splitWords(" \t\n").empty());
  EXPECT_EQ(splitWords("'a b'"), (Args{"'a", "b'"}));  // no quoting
}

}  // namespace
}  // namespace specprobe
