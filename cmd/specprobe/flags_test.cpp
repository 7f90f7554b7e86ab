/*
 * Tests FlagSet and parseInteger with tables of cases. Each FlagSet case builds a fresh TestFlags,
 * whose members are defined in declaration order against its own set, so no present, count or
 * value carries over from one case to the next. Syntax checks values, counts and remaining() after
 * success. Errors checks the exact message of the first failure, and AllowUnknown the pass-through
 * mode of the global stage.
 */
#include "cmd/specprobe/flags.h"

#include <gtest/gtest.h>

namespace specprobe {
namespace {

// The flags of the test command that exercise every kind.
struct TestFlags {
  FlagSet set;
  const Flag& decoder = set.text("decoder");
  const Flag& verbose = set.counting("v");
  const Flag& run = set.textList("run");
  const Flag& parallel = set.integer("parallel", 4);
  const Flag& json = set.boolean("json");
  // With the alias, "-skip-must-error" and its underscore spelling set the same flag as the name.
  const Flag& skipMustErr = set.boolean("skip-must-err", "skip-must-error");
};

TEST(FlagSet, Syntax) {
  struct Case {
    std::vector<std::string> args;
    std::string decoder;
    bool decoderPresent;
    int64_t verbose;
    std::vector<std::string> run;
    bool json;
    std::vector<std::string> remaining;
  };
  // After the first "=" the rest is one value, spaces and further "=" included. "-vv" and "-vvv"
  // add 2 and 3 for a count of 5, and "-json=false" still turns json on.
  const Case cases[] = {
      {{"-json"}, "", false, 0, {}, true, {}},
      {{"--json", "---json"}, "", false, 0, {}, true, {}},
      {{"-json=false"}, "", false, 0, {}, true, {}},
      {{"-decoder=my-decoder -x"}, "my-decoder -x", true, 0, {}, false, {}},
      {{"-decoder=a=b"}, "a=b", true, 0, {}, false, {}},
      {{"-decoder", "dec", "pos"}, "dec", true, 0, {}, false, {"pos"}},
      {{"-decoder", "-"}, "-", true, 0, {}, false, {}},
      {{"-decoder", ""}, "", true, 0, {}, false, {}},
      // A flag-like next argument is not a value: it is read as a flag.
      {{"-decoder", "-json"}, "", true, 0, {}, true, {}},
      {{"-decoder", "-v", "x"}, "", true, 1, {}, false, {"x"}},
      {{"-v", "-v", "--v"}, "", false, 3, {}, false, {}},
      {{"-vv", "-vvv"}, "", false, 5, {}, false, {}},
      {{"-run", "a", "-run=b", "-run", "c"}, "", false, 0, {"a", "b", "c"}, false, {}},
      {{"-run", "-v"}, "", false, 1, {}, false, {}},
      {{"a", "-json", "-", "", "b"}, "", false, 0, {}, true, {"a", "-", "", "b"}},
      {{"-json", "--", "-v", "-decoder=x"}, "", false, 0, {}, true, {"-v", "-decoder=x"}},
      {{"-decoder", "--", "-v"}, "", true, 0, {}, false, {"-v"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    TestFlags f;
    ASSERT_FALSE(f.set.parse(c.args)) << f.set.parse(c.args).text();
    EXPECT_EQ(f.decoder.text, c.decoder);
    EXPECT_EQ(f.decoder.present, c.decoderPresent);
    EXPECT_EQ(f.verbose.count, c.verbose);
    EXPECT_EQ(f.run.list, c.run);
    // on() reads count, so json is on whenever -json appeared at all, whatever followed "=".
    EXPECT_EQ(f.json.on(), c.json);
    EXPECT_EQ(f.set.remaining(), c.remaining);
  }
}

TEST(FlagSet, UnderscoresAndAliases) {
  // All four spellings reach one flag: "_" becomes "-" before lookup, the alias covers the
  // "-error" spelling, and "=no" is ignored for a boolean.
  for (const char* arg :
       {"-skip-must-err", "-skip_must_err", "--skip-must-error", "-skip_must_error=no"}) {
    TestFlags f;
    ASSERT_FALSE(f.set.parse({arg})) << arg;
    EXPECT_TRUE(f.skipMustErr.on()) << arg;
  }
}

TEST(FlagSet, Errors) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // "-JSON" fails because names are matched exactly. "-vx" fails as a whole because x names no
  // flag. "---" leaves an empty name, which matches nothing.
  const Case cases[] = {
      {{"-nope"}, "unknown flag: \"-nope\""},
      {{"-JSON"}, "unknown flag: \"-JSON\""},
      {{"---"}, "unknown flag: \"---\""},
      {{"-=x"}, "unknown flag: \"-=x\""},
      {{"-vx"}, "unknown flag: \"-vx\""},
      {{"-vv=2"}, "unknown flag: \"-vv=2\""},
      {{"-decoder=a", "--decoder", "b"}, "flag given more than once: \"--decoder\""},
      {{"-parallel=1", "-parallel=1"}, "flag given more than once: \"-parallel=1\""},
      // Present without a value still counts as given.
      {{"-decoder", "-v", "-decoder=x"}, "flag given more than once: \"-decoder=x\""},
      {{"-json", "-decoder"}, "-decoder: needs an argument"},
      {{"--run"}, "--run: needs an argument"},
      {{"-parallel=abc"}, "-parallel=abc: invalid syntax (must be a number)"},
      // A negative number must follow "=": "-1" alone reads as a flag.
      {{"-parallel", "-1"}, "unknown flag: \"-1\""},
      {{"-parallel", "1e3"}, "-parallel: invalid syntax (must be a number)"},
      {{"-parallel=9223372036854775808"},
       "-parallel=9223372036854775808: value out of range (must be a number)"},
  };
  for (const Case& c : cases) {
    TestFlags f;
    probekit::Error err = f.set.parse(c.args);
    // An Error converts to true when it holds a failure, so each case must fail before its text is
    // compared.
    EXPECT_TRUE(err) << ::testing::PrintToString(c.args);
    EXPECT_EQ(err.text(), c.message);
  }
}

TEST(FlagSet, IntegerValueAndDefault) {
  TestFlags f;
  // After "=" the text is a value even though it starts with "-", and it reads with sign and hex
  // prefix as -16.
  ASSERT_FALSE(f.set.parse({"-parallel=-0x10"}));
  EXPECT_EQ(f.parallel.integer, -16);

  TestFlags g;
  // "-json" is not taken as the value, so parallel counts as present but keeps its default 4, and
  // -json is read as a flag of its own.
  ASSERT_FALSE(g.set.parse({"-parallel", "-json"}));
  EXPECT_TRUE(g.parallel.present);
  EXPECT_EQ(g.parallel.integer, 4);
}

// The global stage keeps what it does not know in place, and stops taking
// its own flags at "--".
TEST(FlagSet, AllowUnknown) {
  FlagSet set;
  const Flag& help = set.boolean("h", "help");
  // "-decoder" is unknown here and kept, and "dec" and "test" are positional. The alias "--help"
  // and the group "-hh" add 3 to h. "-x=1" is kept. "--" is kept and ends the flags, so the last
  // "-h" is not counted.
  ASSERT_FALSE(set.parse({"-decoder", "dec", "test", "--help", "-x=1", "-hh", "--", "-h"},
                         /*allowUnknown=*/true));
  EXPECT_EQ(help.count, 3);
  EXPECT_EQ(set.remaining(),
            (std::vector<std::string>{"-decoder", "dec", "test", "-x=1", "--", "-h"}));
}

TEST(ParseInteger, Values) {
  struct Case {
    const char* text;
    int64_t value;
  };
  // "00" and "0_7" take the octal branch. "-0x8000000000000000" reaches magnitude 2^63, which is
  // allowed only with the minus sign.
  const Case cases[] = {
      {"0", 0},
      {"42", 42},
      {"+7", 7},
      {"-10", -10},
      {"0x1F", 31},
      {"0X1f", 31},
      {"0o17", 15},
      {"017", 15},
      {"0b101", 5},
      {"1_000_000", 1000000},
      {"0x_ff", 255},
      {"0_7", 7},
      {"00", 0},
      {"9223372036854775807", INT64_MAX},
      {"-9223372036854775808", INT64_MIN},
      {"-0x8000000000000000", INT64_MIN},
  };
  for (const Case& c : cases) {
    int64_t v = 0;
    std::string reason;
    EXPECT_TRUE(parseInteger(c.text, v, reason)) << c.text << ": " << reason;
    EXPECT_EQ(v, c.value) << c.text;
  }
}

TEST(ParseInteger, Failures) {
  struct Case {
    const char* text;
    const char* reason;
  };
  // "08" fails because 8 is not an octal digit, and "--1" because only one sign is stripped. The
  // long hex case has more digits than 64 bits hold, so it overflows rather than failing on
  // syntax.
  const Case cases[] = {
      {"", "invalid syntax"},
      {"-", "invalid syntax"},
      {"abc", "invalid syntax"},
      {" 1", "invalid syntax"},
      {"1 ", "invalid syntax"},
      {"_1", "invalid syntax"},
      {"1_", "invalid syntax"},
      {"1__0", "invalid syntax"},
      {"08", "invalid syntax"},
      {"0x", "invalid syntax"},
      {"0x_", "invalid syntax"},
      {"0b2", "invalid syntax"},
      {"1.5", "invalid syntax"},
      {"--1", "invalid syntax"},
      {"9223372036854775808", "value out of range"},
      {"-9223372036854775809", "value out of range"},
      {"99999999999999999999999", "value out of range"},
      {"0xffffffffffffffffff", "value out of range"},
  };
  for (const Case& c : cases) {
    int64_t v = 0;
    std::string reason;
    EXPECT_FALSE(parseInteger(c.text, v, reason)) << c.text;
    EXPECT_EQ(reason, c.reason) << c.text;
  }
}

}  // namespace
}  // namespace specprobe
