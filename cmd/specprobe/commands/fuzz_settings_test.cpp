/*
 * Tests parseFuzzFlags through its error text, the count and time bounds it sets, and the settings
 * it settles. fuzzFlagsError reduces a parse to one string, so each case can be compared whole.
 */
#include "cmd/specprobe/commands/fuzz_settings.h"

#include <gtest/gtest.h>

namespace specprobe {
namespace {

using Args = std::vector<std::string>;

// Returns the error's text, or "(no error)" when the flags parse. noColor is false here, so
// NO_COLOR plays no part.
std::string fuzzFlagsError(const Args& args) {
  FuzzSettings s;
  const probekit::Error err = parseFuzzFlags(args, false, s);
  return err ? err.text() : "(no error)";
}

TEST(ParseFuzzFlags, FirstProblemWins) {
  struct Case {
    Args args;
    std::string message;
  };
  // The cases follow the order of the checks. Each case passes just enough flags to get past the
  // earlier checks, so a different message means the order has changed.
  const Case cases[] = {
      {{"-run=x"}, "unknown flag: \"-run=x\""},
      {{}, "must have -decoder or -encoder command"},
      {{"-decoder=d", "-timeout=-1s"}, "invalid value for -timeout: \"-1s\" (must be 0 or more)"},
      {{"-decoder=d", "x"}, "no positional arguments allowed"},
      {{"-decoder= ", "-encoder=e"}, "-decoder command is empty"},
      {{"-decoder=d", "-parallel=-1"}, "invalid value for -parallel: -1 (must be 0 or more)"},
      {{"-decoder=d", "-count=0"}, "invalid value for -count: 0 (must be 1 or more)"},
      {{"-decoder=d", "-count=x"}, "-count=x: invalid syntax (must be a number)"},
      {{"-decoder=d", "-time=0s"}, "invalid value for -time: \"0s\" (must be more than 0)"},
      {{"-decoder=d", "-time=-1m"}, "invalid value for -time: \"-1m\" (must be more than 0)"},
      {{"-decoder=d", "-time=soon"}, "time: invalid duration \"soon\""},
      {{"-decoder=d", "-seed=-1"},
       "invalid value for -seed: \"-1\" (want a whole number from 0 to 18446744073709551615)"},
      {{"-decoder=d", "-seed=18446744073709551616"},
       "invalid value for -seed: \"18446744073709551616\" (want a whole number from 0 to "
       "18446744073709551615)"},
      {{"-decoder=d", "-seed=0x10"},
       "invalid value for -seed: \"0x10\" (want a whole number from 0 to 18446744073709551615)"},
      {{"-decoder=d", "-toml=2.0"},
       "probekit.Runner.Run: unknown version: \"2.0\" (supported: \"1.0.0\", \"1.1.0\")"},
      {{"-decoder=d", "-worker=encoder"}, "-worker encoder needs -encoder"},
      {{"-encoder=e", "-worker=decoder"}, "-worker decoder needs -decoder"},
      {{"-decoder=d", "-worker=both"},
       "invalid value for -worker: \"both\" (want decoder, encoder or decoder,encoder)"},
      {{"-decoder=d", "-color=pink"}, "invalid value for -color: \"pink\""},
      {{"-decoder=d", "-progress=sometimes"}, "invalid value for -progress: \"sometimes\""},
      {{"-decoder=d", "-out="}, "-out needs a directory"},
      {{"-decoder=d"}, "(no error)"},
  };
  for (const Case& c : cases) EXPECT_EQ(fuzzFlagsError(c.args), c.message);
}

// count is the expected value of s.search.count; time says whether -time was kept.
TEST(ParseFuzzFlags, BoundsTheSearchByCountOrTime) {
  struct Case {
    Args args;
    uint64_t count;
    bool time;
  };
  const Case cases[] = {
      {{}, 10000, false},
      {{"-count=5"}, 5, false},
      {{"-time=1m"}, 0, true},  // alone: no bound on the count
      {{"-time=1m", "-count=7"}, 7, true},
  };
  for (const Case& c : cases) {
    Args args = c.args;
    // -decoder=d is added to every case, so the table lists only the flags that bound the search.
    args.push_back("-decoder=d");
    FuzzSettings s;
    ASSERT_FALSE(parseFuzzFlags(args, false, s));
    EXPECT_EQ(s.search.count, c.count);
    EXPECT_EQ(s.time.has_value(), c.time);
  }
}

TEST(ParseFuzzFlags, SettlesWhatTheSearchNeeds) {
  FuzzSettings s;
  // The encoder text "e --x" splits into two words and -toml=1.1 settles to "1.1.0". The largest
  // seed is accepted. Because noColor is true, colour ends off.
  ASSERT_FALSE(parseFuzzFlags({"-encoder=e --x", "-toml=1.1", "-seed=18446744073709551615",
                               "-int-as-float", "-worker=encoder", "-timeout=0"},
                              true, s));
  EXPECT_EQ(s.version, "1.1.0");
  EXPECT_EQ(s.search.syntax.version, probekit::toml::Version::V1_1_0);
  EXPECT_TRUE(s.search.syntax.intAsFloat);
  EXPECT_EQ(s.search.seed, UINT64_MAX);
  EXPECT_TRUE(s.seedGiven);
  EXPECT_EQ(s.search.timeout, std::chrono::seconds(1));  // 0 is the default
  EXPECT_FALSE(s.search.decoder);
  ASSERT_TRUE(s.search.encoder);
  EXPECT_EQ(s.search.encoder->Cmd(), (std::vector<std::string>{"e", "--x"}));
  EXPECT_FALSE(s.color.on);  // NO_COLOR

  // Without -seed every run gets a seed of its own.
  FuzzSettings a, b;
  // Two parses without -seed must give different seeds, so two calls to chooseSeed made one right
  // after the other must differ.
  ASSERT_FALSE(parseFuzzFlags({"-decoder=d"}, false, a));
  ASSERT_FALSE(parseFuzzFlags({"-decoder=d"}, false, b));
  EXPECT_FALSE(a.seedGiven);
  EXPECT_NE(a.search.seed, b.search.seed);
}

}  // namespace
}  // namespace specprobe
