/*
 * Tests the encoder output comparison by reading pairs of small TOML documents into trees and
 * checking the failure text and key that Test::CompareTOML reports, or that it reports none.
 * Further tests cover deepEqual on single scalars, the IntAsFloat rules, integers beyond 64 bits
 * read by readEncoderOutput, the nesting bound, and how alignForDiff rewrites the encoder's tree.
 * Expected documents come from doc, encoder answers from doc or readEncoderOutput.
 */
#include "probekit/judge/encoder_compare.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "probekit/judge/value_text.h"
#include "probekit/test.h"
#include "probekit/toml/reader.h"

namespace probekit {
namespace {

using toml::Value;
// The test record; inside a test body plain Test names the test fixture.
using Record = probekit::Test;

// Reads a document by the 1.1.0 rules with the reader's default options, so unlike
// readEncoderOutput it does not keep integers wider than 64 bits.
Value doc(std::string_view text) {
  Value v;
  Error e = toml::read(text, toml::Version::V1_1_0, v);
  // EXPECT rather than ASSERT, because an ASSERT cannot return from a function with a value: a bad
  // document is reported and the case still runs on whatever v holds.
  EXPECT_FALSE(e) << e.text() << "\nin: " << text;
  return v;
}

struct TomlCase {
  const char* name;
  const char* want;
  const char* have;
  // Compared with Record::Failure, so "" means the comparison must find the documents equal.
  const char* failure;  // "" when equal
  // The reported key path in the form KeyPath::text gives, such as "a[1].x", or "" when equal.
  const char* key;
};

// Each case's documents differ in the one way its name gives, so the first failure the comparison
// hits is the one expected.
const TomlCase kTomlCases[] = {
    {"empty documents", "", "\n", "", ""},
    {"other order, dotted keys, inline table", "[t]\nb = 2\na = 1\n[u]\nx = 's'\n",
     "u = {x = 's'}\nt.a = 1\nt.b = 2\n", "", ""},
    {"array of tables against inline array", "[[arr]]\nx = 1\n[[arr]]\nx = 2\n",
     "arr = [{x = 1}, {x = 2}]", "", ""},
    {"inline array against array of tables", "arr = [{x = 1}, {x = 2}]",
     "[[arr]]\nx = 1\n[[arr]]\nx = 2\n", "", ""},
    {"integer against float", "a = 1", "a = 1.0",
     "Values for key \"a\" differ:\n  Expected:     1 (integer)\n  Your encoder: 1 (float)", "a"},
    // A string that would break the message's lines, or vanish in it, is
    // shown quoted.
    {"strings with controls quoted", "a = 'x'\nb = ''", "a = \"x\\ny\"\nb = ''",
     "Values for key \"a\" differ:\n  Expected:     x (string)\n  Your encoder: \"x\\ny\" (string)",
     "a"},
    {"empty string quoted", "a = ''", "a = ' '",
     "Values for key \"a\" differ:\n  Expected:     \"\" (string)\n  Your encoder: \" \" (string)",
     "a"},
    {"string against integer", "a = '1'", "a = 1",
     "Values for key \"a\" differ:\n  Expected:     1 (string)\n  Your encoder: 1 (integer)", "a"},
    {"scalar against table", "a = 1", "a = {x = true}",
     "Type for key \"a\" differs:\n  Expected:     1 (integer)\n  Your encoder: {x: true} "
     "(table)",
     "a"},
    {"scalar against array", "a = 1.5", "a = [1.5]",
     "Type for key \"a\" differs:\n  Expected:     1.5 (float)\n  Your encoder: [1.5] (array)",
     "a"},
    {"table against scalar", "[a]\nx = 1.0", "a = 1",
     "Key \"a\" (type \"table\"):\n  Expected:     {\"x\": 1.0}\n  Your encoder: integer", "a"},
    {"array against table", "a = [1, 'x']", "a = {}",
     "Key \"a\" (type \"array\"):\n  Expected:     [1, \"x\"]\n  Your encoder: table", "a"},
    {"array of tables against scalar", "[[a]]", "a = 1",
     "Key \"a\" (type \"array\"):\n  Expected:     [{}]\n  Your encoder: integer", "a"},
    {"nan signs", "a = nan", "a = -nan", "", ""},
    {"zero signs", "a = 0.0", "a = -0.0", "", ""},
    {"infinities", "a = inf", "a = -inf",
     "Values for key \"a\" differ:\n  Expected:     +Inf (float)\n  Your encoder: -Inf (float)",
     "a"},
    {"offsets applied", "a = 1979-05-27T07:32:00Z", "a = 1979-05-27T00:32:00-07:00", "", ""},
    {"local times", "a = 07:32:00", "a = 07:32:00.000", "", ""},
    {"local date against local date-time", "a = 1979-05-27", "a = 1979-05-27T00:00:00", "", ""},
    {"local values shown as written", "a = 1979-05-27\nb = 07:32:00",
     "a = 1979-05-28\nb = 07:32:00",
     "Values for key \"a\" differ:\n  Expected:     1979-05-27 (datetime)\n"
     "  Your encoder: 1979-05-28 (datetime)",
     "a"},
    {"local times shown as times", "b = 07:32:00", "b = 1979-05-27T07:32:00.5",
     "Values for key \"b\" differ:\n  Expected:     07:32:00 (datetime)\n"
     "  Your encoder: 1979-05-27 07:32:00.5 (datetime)",
     "b"},
    {"date-times differ", "a = 1979-05-27T07:32:00Z", "a = 1979-05-27T07:32:00.25-07:00",
     "Values for key \"a\" differ:\n  Expected:     1979-05-27 07:32:00 +0000 UTC (datetime)\n"
     "  Your encoder: 1979-05-27 07:32:00.25 -0700 -0700 (datetime)",
     "a"},
    {"array lengths", "a = [1, 2]", "a = [1]",
     "Array lengths differ for key \"a\"  Expected:     [1, 2] (len=2)\n  Your encoder: [1] "
     "(len=1)",
     "a"},
    {"element differs", "a = [1, [2, 3]]", "a = [1, [2, 4]]",
     "Values for key \"a[1][1]\" differ:\n  Expected:     3 (integer)\n  Your encoder: 4 (integer)",
     "a[1][1]"},
    {"missing member", "[t]\na = 1\nb = 2", "[t]\nb = 2",
     "Could not find key \"t.a\" in encoder output", "t.a"},
    {"missing before extra", "b = 1", "c = 1", "Could not find key \"b\" in encoder output", "b"},
    {"extra member", "", "[t.u]", "Could not find key \"t\" in expected output", "t"},
    {"member of an array of tables", "[[a]]\nx = 1\n[[a]]\nx = 1", "[[a]]\nx = 1\n[[a]]\nx = 2",
     "Values for key \"a[1].x\" differ:\n  Expected:     1 (integer)\n  Your encoder: 2 (integer)",
     "a[1].x"},
    {"missing member of an inline table in an array", "a = [{x = 1}]", "a = [{}]",
     "Could not find key \"a[0].x\" in encoder output", "a[0].x"},
};

TEST(CompareTOML, Cases) {
  for (const TomlCase& c : kTomlCases) {
    Record t;
    t.Path = "encoder/x";
    t.Want = "want";
    // The record's Key is empty, so every key path starts at the document root.
    Record r = t.CompareTOML(doc(c.want), doc(c.have));
    EXPECT_EQ(r.Failure, c.failure) << c.name;
    EXPECT_EQ(r.Key, c.key) << c.name;
    // apply copies the record and changes only Failure and Key, so other fields must come back
    // unchanged.
    EXPECT_EQ(r.Want, "want") << c.name;
  }
}

TEST(CompareTOML, DeepNestingIsBounded) {
  Value deep = Value::array();
  // Wraps an empty array kMaxNesting + 5 times, so the nesting goes past the limit while both
  // sides stay equal and only the depth check can fail.
  for (int i = 0; i < kMaxNesting + 5; ++i) {
    Value outer = Value::array();
    outer.elements().push_back(std::move(deep));
    deep = std::move(outer);
  }
  Record r = Record().CompareTOML(deep, deep);
  // rfind at position 0 checks a prefix: the report names the path of nested first elements.
  EXPECT_EQ(r.Failure.rfind("Output for key \"[0][0][0]", 0), 0u);
  // Each level adds "[0]", three bytes, and tooDeep fires once depth reaches kMaxNesting, after
  // kMaxNesting element steps.
  EXPECT_EQ(r.Key.size(), 3u * kMaxNesting);
  EXPECT_NE(r.Failure.find("\" is nested too deeply: more than 1000 levels"), std::string::npos);
}

TEST(DeepEqual, Scalars) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // NaN equals NaN whatever the sign (397: or the payload), though == on doubles would say false.
  EXPECT_TRUE(deepEqual(Value::floating(nan), Value::floating(-nan)));
  EXPECT_TRUE(deepEqual(Value::floating(nan), Value::floating(std::nan("7"))));
  EXPECT_FALSE(deepEqual(Value::floating(nan), Value::floating(1)));
  EXPECT_FALSE(deepEqual(Value::floating(1), Value::integer(1)));
  // The string with a trailing NUL byte has length 2, so embedded zeros take part in the
  // comparison.
  EXPECT_FALSE(deepEqual(Value::string("a"), Value::string(std::string("a\0", 2))));
  EXPECT_TRUE(deepEqual(Value::boolean(false), Value::boolean(false)));
  EXPECT_FALSE(deepEqual(Value::boolean(false), Value::integer(0)));
}

// With -int-as-float the program holds every number as a 64-bit float: it
// cannot tell 1 from 1.0, so either is right where the other was asked, but
// what it can tell apart stays apart.
TEST(CompareTOML, IntAsFloatTakesEitherNumberType) {
  // equal is the expected result with IntAsFloat; the loop also checks a second rule without the
  // flag.
  const struct {
    const char* want;
    const char* have;
    bool equal;
  } cases[] = {
      {"a = 1.0", "a = 1.0", true},
      {"a = 1.0", "a = 1", true},
      {"a = 1", "a = 1.0", true},
      {"a = 1", "a = 1", true},
      {"a = -0.0", "a = -0.0", true},
      {"a = -0.0", "a = 0", false},  // an integer has no sign
      {"a = 0", "a = -0.0", false},
      {"a = 0.0", "a = 0", true},
      {"a = 1.5", "a = 1", false},
      {"a = 1.5", "a = 2", false},
      {"a = inf", "a = 9223372036854775807", false},
      {"a = nan", "a = 0", false},
      {"a = 9007199254740993", "a = 9007199254740992.0", true},  // one 64-bit float
      {"a = 1e19", "a = 10000000000000000000", true},            // beyond 64-bit integers
      {"a = -1e19", "a = -10000000000000000000", true},
      {"a = 1e19", "a = 10000000000000000001", true},
      {"a = 1e19", "a = 20000000000000000000", false},
      {"a = [1.0, {b = 2.0}, [3.0]]", "a = [1, {b = 2}, [3]]", true},  // at any depth
      {"[[t]]\nx = 5e+22", "[[t]]\nx = 50000000000000000000000", true},
  };
  for (const auto& c : cases) {
    Record t;
    t.Path = "encoder/x";
    t.IntAsFloat = true;
    Value have;
    // have is read as the judging reads it, so 10000000000000000000 and other integers beyond 64
    // bits keep their exact value.
    Error err = readEncoderOutput(c.have, toml::Version::V1_0_0, have);
    ASSERT_FALSE(err) << err.text();
    // Failed() must be false exactly when the case is marked equal.
    EXPECT_EQ(t.CompareTOML(doc(c.want), have).Failed(), !c.equal) << c.want << " / " << c.have;
    // Without the flag an integer is no float.
    t.IntAsFloat = false;
    // A decimal point in just one of the texts means one side has a float where the other has an
    // integer, which must fail without the flag; for example "a = 1.0" against "a = 1" fails,
    // while "a = 1e19" against a long integer has no point and is skipped.
    auto hasPoint = [](std::string_view s) { return s.find('.') != std::string_view::npos; };
    if (hasPoint(c.want) != hasPoint(c.have)) {
      EXPECT_TRUE(t.CompareTOML(doc(c.want), have).Failed()) << c.want;
    }
  }
  Record t;
  t.IntAsFloat = true;
  // have is a scalar, so scalarReport gives "Values ... differ", and -0.0 is shown as -0 with its
  // sign.
  EXPECT_EQ(
      t.CompareTOML(doc("a = -0.0"), doc("a = 0")).Failure,
      "Values for key \"a\" differ:\n  Expected:     -0 (float)\n  Your encoder: 0 (integer)");
}

// An encoder may write an integer beyond 64 bits; it equals only the same
// integer.
TEST(CompareTOML, WideIntegersInTheAnswer) {
  Value have;
  ASSERT_FALSE(readEncoderOutput("a = 0x10000000000000000\nb = -9223372036854775809",
                                 toml::Version::V1_0_0, have));
  // Both values fall outside 64-bit integers: 0x10000000000000000 is 2 to the 64th, and b is one
  // below the least 64-bit integer, yet both are printed exactly.
  EXPECT_EQ(fmtHashV(have), R"({"a": 18446744073709551616, "b": -9223372036854775809})");
  Record t;
  EXPECT_TRUE(t.CompareTOML(have, have).Failure.empty());
  // Members are checked in byte order, so a fails before b; integers compare by value and text, so
  // the wide 18446744073709551616 cannot match 0.
  EXPECT_EQ(t.CompareTOML(doc("a = 0\nb = -9223372036854775808"), have).Failure,
            "Values for key \"a\" differ:\n  Expected:     0 (integer)\n"
            "  Your encoder: 18446744073709551616 (integer)");
}

// What the diff of a failed encoder test shows: values the judging counts
// equal take the expected form, everything else stays as given.
TEST(AlignTOMLForDiff, OnlyJudgedDifferencesRemain) {
  // Each case runs alignForDiff and checks the printed form of both trees afterwards.
  struct {
    const char* name;
    const char* want;
    const char* have;
    bool intAsFloat;
    // Dumps from fmtHashV; want must come out as it went in, since alignForDiff only rewrites
    // have.
    const char* wantAfter;  // literal dumps
    const char* haveAfter;
  } cases[] = {
      {"equal forms", "d = 1979-05-27T07:32:00Z\nt = 07:32:00\nn = nan",
       "d = 1979-05-27T07:32:00+00:00\nt = 07:32:00.000\nn = -nan", false,
       R"({"d": 1979-05-27T07:32:00Z, "n": NaN, "t": 07:32:00})",
       R"({"d": 1979-05-27T07:32:00Z, "n": NaN, "t": 07:32:00})"},
      {"differences and extras stay", "a = 1\n[[t]]\nx = 1979-05-27",
       "a = 1.0\nt = [{x = 1979-05-27T00:00:00, y = 2}, {}]", false,
       R"({"a": 1, "t": [{"x": 1979-05-27}]})",
       R"({"a": 1.0, "t": [{"x": 1979-05-27, "y": 2}, {}]})"},
      {"int as float", "a = 1.0\nb = 2.0\nc = -0.0", "a = 1\nb = 2.0\nc = 0", true,
       R"({"a": 1.0, "b": 2.0, "c": -0.0})", R"({"a": 1.0, "b": 2.0, "c": 0})"},
  };
  for (const auto& c : cases) {
    Value want = doc(c.want), have = doc(c.have);
    // In the second case, 1 against 1.0 differs without the flag and stays; the local date-time at
    // t[0].x equals the local date and takes its form; y and the second table have no partner in
    // want and stay as written. In the third, c is 0 against -0.0, which even IntAsFloat keeps
    // apart, so it stays 0.
    alignForDiff(want, have, c.intAsFloat);
    EXPECT_EQ(fmtHashV(want), c.wantAfter) << c.name;
    EXPECT_EQ(fmtHashV(have), c.haveAfter) << c.name;
  }
}

}  // namespace
}  // namespace probekit
