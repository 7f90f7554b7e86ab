/*
 * Tests splitWords on runs of white space and on quotes, which stay inside words, and
 * checkSkipsMatch over a table of version, -skip patterns, the -skip-must-err setting and the
 * expected error text. Each case passes its Runner through NewRunner with the version set before
 * the skips are put in, so the tests of that version are known when the patterns are matched. A
 * pattern given twice is named once, two unmatched patterns are listed together, and without
 * -skip-must-err an unmatched pattern is no error.
 */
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

TEST(CheckSkipsMatch, UnderSkipMustErrEveryPatternMatchesATest) {
  const struct {
    std::string version;
    Args skip;
    bool mustErr;
    std::string error;
  } cases[] = {
      {"1.0.0", {"valid/bool/bool", "invalid/bool/*", "encoder/*"}, true, ""},
      {"1.0.0",
       {"valid/renamed", "valid/bool/bool", "valid/renamed"},
       true,
       "no test of TOML 1.0.0 matches the -skip pattern \"valid/renamed\": with -skip-must-err "
       "every -skip must match a test (renamed or removed?)"},
      {"1.1.0",
       {"valid/a*", "nope", "valid/bool/bool.toml"},
       true,
       "no test of TOML 1.1.0 matches the -skip patterns [\"nope\" \"valid/bool/bool.toml\"]: "
       "with -skip-must-err every -skip must match a test (renamed or removed?)"},
      // Only the script's mode asks for it.
      {"1.0.0", {"valid/renamed"}, false, ""},
  };
  for (const auto& c : cases) {
    probekit::Runner r;
    r.Version = c.version;
    r = probekit::NewRunner(r);
    r.SkipTests = c.skip;
    r.SkipMustError = c.mustErr;
    EXPECT_EQ(checkSkipsMatch(r).text(), c.error) << c.skip[0];
  }
}

}  // namespace
}  // namespace specprobe
