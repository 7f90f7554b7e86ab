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

Value doc(std::string_view text) {
  Value v;
  Error e = toml::read(text, toml::Version::V1_1_0, v);
  EXPECT_FALSE(e) << e.text() << "\nin: " << text;
  return v;
}

struct TomlCase {
  const char* name;
  const char* want;
  const char* have;
  const char* failure;  // "" when equal
  const char* key;
};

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
    Record r = t.CompareTOML(doc(c.want), doc(c.have));
    EXPECT_EQ(r.Failure, c.failure) << c.name;
    EXPECT_EQ(r.Key, c.key) << c.name;
    EXPECT_EQ(r.Want, "want") << c.name;
  }
}

TEST(CompareTOML, DeepNestingIsBounded) {
  Value deep = Value::array();
  for (int i = 0; i < kMaxNesting + 5; ++i) {
    Value outer = Value::array();
    outer.elements().push_back(std::move(deep));
    deep = std::move(outer);
  }
  Record r = Record().CompareTOML(deep, deep);
  EXPECT_EQ(r.Failure.rfind("Output for key \"[0][0][0]", 0), 0u);
  EXPECT_EQ(r.Key.size(), 3u * kMaxNesting);
  EXPECT_NE(r.Failure.find("\" is nested too deeply: more than 1000 levels"), std::string::npos);
}

TEST(DeepEqual, Scalars) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_TRUE(deepEqual(Value::floating(nan), Value::floating(-nan)));
  EXPECT_TRUE(deepEqual(Value::floating(nan), Value::floating(std::nan("7"))));
  EXPECT_FALSE(deepEqual(Value::floating(nan), Value::floating(1)));
  EXPECT_FALSE(deepEqual(Value::floating(1), Value::integer(1)));
  EXPECT_FALSE(deepEqual(Value::string("a"), Value::string(std::string("a\0", 2))));
  EXPECT_TRUE(deepEqual(Value::boolean(false), Value::boolean(false)));
  EXPECT_FALSE(deepEqual(Value::boolean(false), Value::integer(0)));
}

TEST(FloatToInt, ConvertsIntegralFloats) {
  struct TomlCase {
    const char* name;
    const char* in;
    const char* out;  // the literal dump of the result
  } cases[] = {
      {"member", "a = 1.0\nb = 1.5\nc = inf\nd = nan\ne = -0.0",
       R"({"a": 1, "b": 1.5, "c": +Inf, "d": NaN, "e": 0})"},
      {"member bound", "a = 9007199254740991.0\nb = 9007199254740992.0\nc = -9007199254740992.0",
       R"({"a": 9007199254740991, "b": 9.007199254740992e+15, "c": -9007199254740992})"},
      {"member below the int64 range", "a = -9223372036854775808.0\nb = -1e19",
       R"({"a": -9223372036854775808, "b": -1e+19})"},
      {"array elements", "a = [1.0, 9007199254740992.0, 1e19, -9223372036854775808.0, 'x', 2]",
       R"({"a": [1, 9007199254740992, 1e+19, -9223372036854775808, "x", 2]})"},
      {"nested arrays untouched", "a = [[1.0], {b = 2.0}]", R"({"a": [[1.0], {"b": 2}]})"},
      {"tables and arrays of tables", "[t]\na = 3.0\n[[aot]]\nb = 4.0\n[[aot]]\nc = [5.0]",
       R"({"aot": [{"b": 4}, {"c": [5]}], "t": {"a": 3}})"},
  };
  for (const TomlCase& c : cases) {
    Value in = doc(c.in);
    const std::string before = fmtHashV(in);
    Value out = floatToInt(in);
    EXPECT_EQ(fmtHashV(out), c.out) << c.name;
    EXPECT_EQ(fmtHashV(in), before) << c.name << ": the input must not change";
  }
  EXPECT_EQ(fmtType(floatToInt(doc("[[aot]]")).members().at("aot")), "array of tables");
}

// What the diff of a failed encoder test shows: values the judging counts
// equal take the expected form, everything else stays as given.
TEST(AlignTOMLForDiff, OnlyJudgedDifferencesRemain) {
  struct {
    const char* name;
    const char* want;
    const char* have;
    bool intAsFloat;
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
      {"int as float", "a = 1.0\nb = 2.0", "a = 1\nb = 2.0", true, R"({"a": 1, "b": 2})",
       R"({"a": 1, "b": 2.0})"},
  };
  for (const auto& c : cases) {
    Value want = doc(c.want), have = doc(c.have);
    alignForDiff(want, have, c.intAsFloat);
    EXPECT_EQ(fmtHashV(want), c.wantAfter) << c.name;
    EXPECT_EQ(fmtHashV(have), c.haveAfter) << c.name;
  }
}

}  // namespace
}  // namespace probekit
