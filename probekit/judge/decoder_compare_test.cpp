/*
 * Exercises the decoder judge Test::CompareJSON and alignForDiff through tables of expected and
 * produced JSON descriptions. Each row of kJsonCases gives the exact failure text and key path the
 * record must carry. Together the rows pin down the order of reports and the wording for kind,
 * type and value differences. They also fix the rules for floats, int-as-float and date-times.
 * Further tests check that an equal comparison leaves the record's Key alone, that nesting stops
 * at kMaxNesting on both sides, and that alignForDiff rewrites only the parts of have that the
 * judging counts equal.
 */
#include <gtest/gtest.h>

#include "probekit/judge/decoder_compare.h"
#include "probekit/judge/value_text.h"
#include "probekit/test.h"

namespace probekit {
namespace {

using nlohmann::json;
// The test record; inside a test body plain Test names the test fixture.
using Record = probekit::Test;

// One comparison: both texts are parsed per row, and the record that comes back must carry exactly
// failure and key.
struct JsonCase {
  // Streamed with each failed expectation to name the row.
  const char* name;
  // Member order in these texts does not matter: the parsed objects keep names sorted, so missing
  // members are reported smallest first (x before y) and before any extra member.
  const char* want;
  const char* have;
  const char* failure;  // "" when equal
  // The key path of the first difference; "" on success, since each row's record starts with an
  // empty Key, which is also how the root itself is named.
  const char* key;
  // Defaults to false so only the int-as-float rows spell it out.
  bool intAsFloat = false;
};

// Build the text of a tagged integer or float by literal concatenation, so v must be a string
// literal: I("1") becomes {"type": "integer", "value": "1"}.
#define I(v) R"({"type": "integer", "value": ")" v R"("})"
#define F(v) R"({"type": "float", "value": ")" v R"("})"

// Rows that look alike differ in one point. Only an object of exactly type and value is a tagged
// value, so a third member turns it into a table. "last duplicate wins" relies on json::parse
// keeping the last of repeated names. Floats compare as doubles after lower-casing, so 1e+06
// matches 1000000.0, 0 matches -0 and any signed NaN matches nan, while 1E400 and 1_000 are
// unreadable. With int-as-float, 9007199254740993 and 9007199254740992 read as the same double,
// 2^53, yet -0 keeps its float type.
const JsonCase kJsonCases[] = {
    // Tables.
    {"empty document", "{}", "{}", "", ""},
    {"order and white space", R"({"a": )" I("1") R"(, "b": {"c": )" F("2") "}}",
     R"({"b":{"c":)" F("2") R"(},"a":)" I("1") "}", "", ""},
    {"missing member", R"({"tbl": {"a": )" I("1") R"(, "b": )" I("2") "}}",
     R"({"tbl": {"b": )" I("2") "}}", "Could not find key \"tbl.a\" in parser output.", "tbl.a"},
    {"missing before extra", R"({"b": )" I("1") "}", R"({"c": )" I("1") "}",
     "Could not find key \"b\" in parser output.", "b"},
    {"smallest missing name", R"({"y": )" I("1") R"(, "x": )" I("1") "}", "{}",
     "Could not find key \"x\" in parser output.", "x"},
    {"extra member", "{}", R"({"a": {"c": )" I("1") "}}",
     "Could not find key \"a\" in expected output.", "a"},
    {"last duplicate wins", R"({"a": )" I("1") "}", R"({"a": )" I("2") R"(, "a": )" I("1") "}", "",
     ""},
    {"tagged value with a third member", R"({"a": )" I("1") "}",
     R"({"a": {"type": "integer", "value": "1", "extra": "x"}})",
     "Key \"a\" is supposed to be a value, but the parser reports it as a table", "a"},
    {"table reported as a value", R"({"a": {"type": {}}})", R"({"a": )" I("1") "}",
     "Key \"a\" is supposed to be a table, but the parser reports it as a value", "a"},
    {"member named type is a table", R"({"product": {"type": {"name": )" I("1") "}}}",
     R"({"product": {"type": {"name": )" I("1") "}}}", "", ""},
    {"array for a table", R"({"a": {"x": )" I("1") "}}", R"({"a": []})",
     "Key \"a\" (type \"table\"):\n  Expected:     {\"x\": {\"type\": \"integer\", \"value\": "
     "\"1\"}}\n  Your decoder: array",
     "a"},
    {"bare string for a tagged value", R"({"a": )" I("1") "}", R"({"a": "1"})",
     "Key \"a\" (type \"integer\"):\n  Expected:     {\"type\": \"integer\", \"value\": \"1\"}\n"
     "  Your decoder: string",
     "a"},
    {"array for a float", R"({"plain": )" F("1") "}", R"({"plain": [)" F("1") "]}",
     "Key \"plain\" (type \"float\"):\n  Expected:     {\"type\": \"float\", \"value\": \"1\"}\n"
     "  Your decoder: array",
     "plain"},
    {"int as float: the expected table as it stands", R"({"a": {"x": [)" I("1") "]}}",
     R"({"a": []})",
     "Key \"a\" (type \"table\"):\n  Expected:     {\"x\": [{\"type\": \"integer\", \"value\": "
     "\"1\"}]}\n  Your decoder: array",
     "a", true},
    {"int as float: array for an integer", R"({"a": )" I("1") "}", R"({"a": []})",
     "Key \"a\" (type \"integer\"):\n  Expected:     {\"type\": \"integer\", \"value\": \"1\"}\n"
     "  Your decoder: array",
     "a", true},
    {"root object against array", "{}", "[]",
     "Key \"\" (type \"table\"):\n  Expected:     {}\n  Your decoder: array", ""},
    {"expected scalar member", R"({"a": "x"})", R"({"a": "x"})",
     "Key \"a\" in expected output should be a map or a list of maps, but it's a string", "a"},
    {"strings with controls quoted", R"({"a": {"type": "string", "value": "x"}})",
     R"({"a": {"type": "string", "value": "x\n\u001b"}})",
     "Values for key \"a\" don't match:\n  Expected:     x\n  Your decoder: \"x\\n\\x1b\"", "a"},
    {"dotted member names join as they are", R"({"a.b": {"c": )" I("1") "}}",
     R"({"a.b": {"c": )" I("2") "}}",
     "Values for key \"a.b.c\" don't match:\n  Expected:     1\n  Your decoder: 2", "a.b.c"},

    // Arrays.
    {"array lengths", R"({"a": [)" I("1") ", " I("2") "]}", R"({"a": [)" I("1") "]}",
     "Array lengths differ for key \"a\":\n  Expected:     2\n  Your decoder: 1", "a"},
    {"second element differs", R"({"a": [)" I("1") ", " I("2") "]}",
     R"({"a": [)" I("1") ", " I("3") "]}",
     "Values for key \"a[1]\" don't match:\n  Expected:     2\n  Your decoder: 3", "a[1]"},
    {"places inside arrays", R"({"a": [{}, {"b": [[)" I("1") "], [" I("2") "]]}]}",
     R"({"a": [{}, {"b": [[)" I("1") "], [" I("3") "]]}]}",
     "Values for key \"a[1].b[1][0]\" don't match:\n  Expected:     2\n  Your decoder: 3",
     "a[1].b[1][0]"},
    {"missing member of an element", R"({"a": [{"x": )" I("1") "}]}", R"({"a": [{}]})",
     "Could not find key \"a[0].x\" in parser output.", "a[0].x"},
    {"table for an array", R"({"a": [)" I("1") "]}", R"({"a": {"b": )" I("1") "}}",
     "Key \"a\" (type \"array\"):\n  Expected:     [{\"type\": \"integer\", \"value\": \"1\"}]\n"
     "  Your decoder: object",
     "a"},
    {"nested empty arrays", R"({"thevoid": [[[[[]]]]]})", R"({"thevoid": [[[[[]]]]]})", "", ""},
    {"tagged arrays", R"({"a": {"type": "array", "value": [)" I("1") "]}}",
     R"({"a": {"type": "array", "value": [)" I("1") "]}}", "", ""},
    {"plain array for a tagged array", R"({"a": {"type": "array", "value": []}})", R"({"a": []})",
     "Key \"a\" (type \"array\"):\n  Expected:     {\"type\": \"array\", \"value\": []}\n"
     "  Your decoder: array",
     "a"},
    {"tagged array without array", R"({"a": {"type": "array", "value": "x"}})",
     R"({"a": {"type": "array", "value": []}})",
     "BUG IN TEST CASE: 'value' should be a JSON array when 'type=array', but it is a string", "a"},
    {"tagged array output without array", R"({"a": {"type": "array", "value": []}})",
     R"({"a": {"type": "array", "value": {}}})",
     "Malformed output from your decoder: 'value' is not a JSON array: object", "a"},

    // Tagged values.
    {"type not a string", R"({"a": {"type": 1, "value": "1"}})", R"({"a": )" I("1") "}",
     "BUG IN TEST CASE: 'type' should be a string, but it is a number", "a"},
    {"output type not a string", R"({"a": )" I("1") "}", R"({"a": {"type": null, "value": "1"}})",
     "Malformed output from your decoder: 'type' is not a string: null", "a"},
    {"type mismatch", R"({"a": )" F("1") "}", R"({"a": )" I("1") "}",
     "Key \"a\" is not \"float\" but \"integer\":\n  Expected:     {\"type\": \"float\", "
     "\"value\": \"1\"}\n  Your decoder: {\"type\": \"integer\", \"value\": \"1\"}",
     "a"},
    {"value not a string", R"({"a": {"type": "integer", "value": [1, true]}})",
     R"({"a": )" I("1") "}",
     "BUG IN TEST CASE: 'value' [1, true] should be a string, but it is a array", "a"},
    {"output value a number", R"({"a": )" I("42") "}", R"({"a": {"type": "integer", "value": 42}})",
     "Malformed output from your decoder: number is not a string", "a"},
    {"integers as text", R"({"a": )" I("42") "}", R"({"a": )" I("042") "}",
     "Values for key \"a\" don't match:\n  Expected:     42\n  Your decoder: 042", "a"},
    {"strings byte for byte", R"({"a": {"type": "string", "value": "x"}})",
     R"({"a": {"type": "string", "value": "X"}})",
     "Values for key \"a\" don't match:\n  Expected:     x\n  Your decoder: X", "a"},
    {"unknown type as text", R"({"a": {"type": "color", "value": "red"}})",
     R"({"a": {"type": "color", "value": "red"}})", "", ""},
    {"bool in any case", R"({"a": {"type": "bool", "value": "true"}})",
     R"({"a": {"type": "bool", "value": "True"}})", "", ""},
    {"bool differs", R"({"a": {"type": "bool", "value": "true"}})",
     R"({"a": {"type": "bool", "value": "FALSE"}})",
     "Values for key \"a\" don't match:\n  Expected:     true\n  Your decoder: false", "a"},

    // Floats.
    {"float notation", R"({"a": )" F("1e+06") "}", R"({"a": )" F("1000000.0") "}", "", ""},
    {"negative zero", R"({"a": )" F("0") "}", R"({"a": )" F("-0") "}", "", ""},
    {"plus inf", R"({"a": )" F("inf") "}", R"({"a": )" F("+inf") "}", "", ""},
    {"Infinity", R"({"a": )" F("inf") "}", R"({"a": )" F("Infinity") "}", "", ""},
    {"inf signs differ", R"({"a": )" F("inf") "}", R"({"a": )" F("-inf") "}",
     "Values for key \"a\" don't match:\n  Expected:     +Inf\n  Your decoder: -Inf", "a"},
    {"nan signs", R"({"a": )" F("nan") "}", R"({"a": )" F("-NaN") "}", "", ""},
    {"plus nan", R"({"a": )" F("nan") "}", R"({"a": )" F("+nan") "}", "", ""},
    {"nan against number", R"({"a": )" F("nan") "}", R"({"a": )" F("1.5") "}",
     "Values for key \"a\" don't match:\n  Expected:     nan\n  Your decoder: 1.5", "a"},
    {"number against nan", R"({"a": )" F("-1.5") "}", R"({"a": )" F("+-NAN") "}",
     "Values for key \"a\" don't match:\n  Expected:     1.5\n  Your decoder: nan", "a"},
    {"floats differ", R"({"a": )" F("0.1") "}", R"({"a": )" F("1e-5") "}",
     "Values for key \"a\" don't match:\n  Expected:     0.1\n  Your decoder: 1e-05", "a"},
    {"float out of range", R"({"a": )" F("1") "}", R"({"a": )" F("1E400") "}",
     "Malformed output from your decoder: key \"a\" is not a float: \"1e400\"", "a"},
    {"float with underscore", R"({"a": )" F("1000") "}", R"({"a": )" F("1_000") "}",
     "Malformed output from your decoder: key \"a\" is not a float: \"1_000\"", "a"},
    {"expected float unreadable", R"({"a": )" F("X1") "}", R"({"a": )" F("1") "}",
     "BUG IN TEST CASE: Could not read \"x1\" as a float value for key \"a\"", "a"},
    // With -int-as-float the program cannot tell 1 from 1.0: either type is
    // right where the other was asked, compared as 64-bit floats; what it can
    // tell apart (the sign of zero, NaN, infinities) stays apart.
    {"int as float: a float for an integer", R"({"a": )" I("42") "}", R"({"a": )" F("42.0") "}", "",
     "", true},
    {"int as float: an integer for an integer", R"({"a": )" I("42") "}", R"({"a": )" I("42") "}",
     "", "", true},
    {"int as float: an integer for a whole float", R"({"a": )" F("1e3") "}",
     R"({"a": )" I("1000") "}", "", "", true},
    {"int as float: one 64-bit float", R"({"a": )" I("9007199254740993") "}",
     R"({"a": )" I("9007199254740992") "}", "", "", true},
    {"int as float: other values", R"({"a": )" I("42") "}", R"({"a": )" F("42.5") "}",
     "Values for key \"a\" don't match:\n  Expected:     42\n  Your decoder: 42.5", "a", true},
    {"int as float: an integer for a fraction", R"({"a": )" F("1.5") "}", R"({"a": )" I("1") "}",
     "Values for key \"a\" don't match:\n  Expected:     1.5\n  Your decoder: 1", "a", true},
    {"int as float: an integer loses the sign of zero", R"({"a": )" F("-0.0") "}",
     R"({"a": )" I("0") "}",
     "Key \"a\" is not \"float\" but \"integer\":\n  Expected:     {\"type\": \"float\", "
     "\"value\": \"-0.0\"}\n  Your decoder: {\"type\": \"integer\", \"value\": \"0\"}",
     "a", true},
    {"int as float: -0 for the integer 0", R"({"a": )" I("0") "}", R"({"a": )" F("-0") "}",
     "Key \"a\" is not \"integer\" but \"float\":\n  Expected:     {\"type\": \"integer\", "
     "\"value\": \"0\"}\n  Your decoder: {\"type\": \"float\", \"value\": \"-0\"}",
     "a", true},
    {"int as float: no integer is NaN", R"({"a": )" F("nan") "}", R"({"a": )" I("0") "}",
     "Values for key \"a\" don't match:\n  Expected:     nan\n  Your decoder: 0", "a", true},
    {"int as float: an integer text that is none", R"({"a": )" F("1") "}", R"({"a": )" I("1.0") "}",
     "Values for key \"a\" don't match:\n  Expected:     1\n  Your decoder: 1.0", "a", true},
    {"int as float: a float that is none", R"({"a": )" I("1") "}", R"({"a": )" F("one") "}",
     "Malformed output from your decoder: key \"a\" is not a float: \"one\"", "a", true},
    {"without int as float an integer is no float", R"({"a": )" F("1") "}", R"({"a": )" I("1") "}",
     "Key \"a\" is not \"float\" but \"integer\":\n  Expected:     {\"type\": \"float\", "
     "\"value\": \"1\"}\n  Your decoder: {\"type\": \"integer\", \"value\": \"1\"}",
     "a"},

    // Date-times.
    {"offsets applied", R"({"d": {"type": "datetime", "value": "1979-05-27T07:32:00Z"}})",
     R"({"d": {"type": "datetime", "value": "1979-05-27T00:32:00-07:00"}})", "", ""},
    {"normaliser", R"({"d": {"type": "datetime", "value": "1987-07-05t17:45:00Z"}})",
     R"({"d": {"type": "datetime", "value": "1987-07-05 17:45:00z"}})", "", ""},
    {"fraction to the nanosecond", R"({"t": {"type": "time-local", "value": "00:32:00.999"}})",
     R"({"t": {"type": "time-local", "value": "00:32:00.9990"}})", "", ""},
    {"date-times differ", R"({"d": {"type": "datetime", "value": "1979-05-27T07:32:00Z"}})",
     R"({"d": {"type": "datetime", "value": "1979-05-27T07:32:00.5-07:00"}})",
     "Values for key \"d\" don't match:\n  Expected:     1979-05-27 07:32:00 +0000 UTC\n"
     "  Your decoder: 1979-05-27 07:32:00.5 -0700 -0700",
     "d"},
    {"local layout refuses an offset",
     R"({"d": {"type": "datetime-local", "value": "1979-05-27T07:32:00"}})",
     R"({"d": {"type": "datetime-local", "value": "1979-05-27T07:32:00Z"}})",
     "Malformed output from your decoder: key \"d\" is not a datetime: \"1979-05-27T07:32:00Z\"",
     "d"},
    {"expected date-time unreadable", R"({"d": {"type": "date-local", "value": "2023-02-29"}})",
     R"({"d": {"type": "date-local", "value": "2023-03-01"}})",
     "BUG IN TEST CASE: Could not read \"2023-02-29\" as a datetime value for key \"d\"", "d"},
    {"local dates differ", R"({"d": {"type": "date-local", "value": "2000-02-29"}})",
     R"({"d": {"type": "date-local", "value": "2000-03-01"}})",
     "Values for key \"d\" don't match:\n  Expected:     2000-02-29\n  Your decoder: 2000-03-01",
     "d"},
    {"local times differ", R"({"t": {"type": "time-local", "value": "00:32:00.999999"}})",
     R"({"t": {"type": "time-local", "value": "00:32:01"}})",
     "Values for key \"t\" don't match:\n  Expected:     00:32:00.999999\n  Your decoder: 00:32:01",
     "t"},
    {"local date-times differ",
     R"({"d": {"type": "datetime-local", "value": "1979-05-27T07:32:00"}})",
     R"({"d": {"type": "datetime-local", "value": "1979-05-27 07:32:00.5"}})",
     "Values for key \"d\" don't match:\n  Expected:     1979-05-27 07:32:00\n"
     "  Your decoder: 1979-05-27 07:32:00.5",
     "d"},
};

// Each row starts from a fresh record with Path and Input set.
TEST(CompareJSON, Cases) {
  for (const JsonCase& c : kJsonCases) {
    Record t;
    t.Path = "valid/x";
    t.Input = "input";
    t.IntAsFloat = c.intAsFloat;
    Record r = t.CompareJSON(json::parse(c.want), json::parse(c.have));
    EXPECT_EQ(r.Failure, c.failure) << c.name;
    EXPECT_EQ(r.Key, c.key) << c.name;
    // Input surviving shows a comparison copies the record and changes only Failure and Key.
    EXPECT_EQ(r.Input, "input") << c.name;
  }
}

// With no difference the record comes back whole, its Key included.
TEST(CompareJSON, EqualTreesKeepTheKey) {
  Record t;
  t.Key = "outer";
  Record r =
      t.CompareJSON(json::parse(R"({"a": )" I("1") "}"), json::parse(R"({"a": )" I("1") "}"));
  EXPECT_FALSE(r.Failed());
  EXPECT_EQ(r.Key, "outer");
  // The steps work under the key they are given.
  r = t.cmpAsStrings("1", "2");
  EXPECT_EQ(r.Failure,
            "Values for key \"outer\" don't match:\n  Expected:     1\n  Your decoder: 2");
  EXPECT_EQ(r.Key, "outer");
}

// The place of the first element n arrays down.
std::string firstElements(int n) {
  // firstElements(3) is "[0][0][0]", the KeyPath text of the first element three arrays down, as
  // in a[1].b[1][0].
  std::string path;
  for (int i = 0; i < n; ++i) path += "[0]";
  return path;
}

// Each array takes the comparison one level deeper. At depth kMaxNesting it stops with the nesting
// report, whose place then holds kMaxNesting "[0]" steps. Both sides are deep and equal, so
// nothing else stops the walk earlier than the bound.
TEST(CompareJSON, DeepNestingIsBounded) {
  // Far deeper than any document, on both sides: a failure, not a crash.
  const int depth = 20000;
  json deep = json::parse(std::string(depth, '[') + std::string(depth, ']'));
  Record r = Record().CompareJSON(deep, deep);
  EXPECT_EQ(r.Failure, "Output for key \"" + firstElements(kMaxNesting) +
                           "\" is nested too deeply: more than " + std::to_string(kMaxNesting) +
                           " levels of tables and arrays");

  // A deep produced value shown in a type mismatch is cut off.
  json have = json::parse(R"({"a": {"type": "integer", "value": )" + std::string(depth, '[') +
                          std::string(depth, ']') + "}}");
  // A float expected against an integer fails on the type, and that report prints have's value;
  // the 20000-level array there must be shown cut off, hence the search for "...".
  r = Record().CompareJSON(json::parse(R"({"a": )" F("1") "}"), have);
  EXPECT_EQ(r.Key, "a");
  EXPECT_NE(r.Failure.find("..."), std::string::npos);
}

// One level fewer: the tagged value sits at depth kMaxNesting - 1, still below the bound, so the
// values themselves are compared. With the test above this shows the bound is exact.
TEST(CompareJSON, NestingBelowTheBoundCompares) {
  std::string want = std::string(kMaxNesting - 1, '[') + I("1") + std::string(kMaxNesting - 1, ']');
  std::string have = std::string(kMaxNesting - 1, '[') + I("2") + std::string(kMaxNesting - 1, ']');
  Record r = Record().CompareJSON(json::parse(want), json::parse(have));
  // The place has kMaxNesting - 1 steps, one per enclosing array.
  EXPECT_EQ(r.Failure, "Values for key \"" + firstElements(kMaxNesting - 1) +
                           "\" don't match:\n  Expected:     1\n  Your decoder: 2");
}

// What the diff of a failed test shows: values the judging counts equal take
// the expected form, everything else stays as given.
TEST(AlignJSONForDiff, OnlyJudgedDifferencesRemain) {
  // tv builds a tagged value; f0 and fMinus0 are judged equal because floats compares 0 and -0 as
  // doubles.
  auto tv = [](const char* type, const char* value) {
    return json{{"type", type}, {"value", value}};
  };
  const json f0 = tv("float", "0"), fMinus0 = tv("float", "-0");
  struct {
    const char* name;
    json want, have;
    // Handed to alignForDiff, which judges each shared place by the same rules CompareJSON uses
    // under that flag.
    bool intAsFloat;
    // Every row leaves this null, so want must come back exactly as it went in.
    json wantAfter;  // null: want stays as it is
    // Rows: 01 against 1 differs as text and an integer is no float without the flag, so both
    // stay. fMinus0 becomes f0 only where want has a place too, so member x and the third element
    // stay. An array in place of a tagged value is left alone. Under int-as-float, 42.0 takes the
    // expected integer 42, but integer 0 against -0.0 stays because -0 has no integer.
    json haveAfter;
  } cases[] = {
      {"equal forms",
       {{"f", tv("float", "1e+06")},
        {"d", tv("datetime", "1979-05-27T07:32:00Z")},
        {"t", tv("time-local", "07:32:00")}},
       {{"f", tv("float", "1000000.0")},
        {"d", tv("datetime", "1979-05-27T07:32:00+00:00")},
        {"t", tv("time-local", "07:32:00.000")}},
       false,
       nullptr,
       {{"f", tv("float", "1e+06")},
        {"d", tv("datetime", "1979-05-27T07:32:00Z")},
        {"t", tv("time-local", "07:32:00")}}},
      {"differences stay",
       {{"a", tv("integer", "1")}, {"f", tv("float", "1")}},
       {{"a", tv("integer", "01")}, {"f", tv("integer", "1")}},
       false,
       nullptr,
       {{"a", tv("integer", "01")}, {"f", tv("integer", "1")}}},
      {"in arrays, tagged arrays and tables; extras untouched",
       {{"a", {{{"f", f0}}, f0}}, {"g", {{"type", "array"}, {"value", {f0}}}}},
       {{"a", {{{"f", fMinus0}, {"x", fMinus0}}, fMinus0, fMinus0}},
        {"g", {{"type", "array"}, {"value", {fMinus0}}}}},
       false,
       nullptr,
       {{"a", {{{"f", f0}, {"x", fMinus0}}, f0, fMinus0}},
        {"g", {{"type", "array"}, {"value", {f0}}}}}},
      {"kind mismatch untouched", {{"a", f0}}, {{"a", {f0}}}, false, nullptr, {{"a", {f0}}}},
      {"int as float",
       {{"a", {tv("integer", "42"), tv("integer", "7"), tv("float", "-0.0")}}},
       {{"a", {tv("float", "42.0"), tv("integer", "7"), tv("integer", "0")}}},
       true,
       nullptr,
       {{"a", {tv("integer", "42"), tv("integer", "7"), tv("integer", "0")}}}},
  };
  // Copies, since alignForDiff rewrites its arguments in place.
  for (const auto& c : cases) {
    json want = c.want, have = c.have;
    alignForDiff(want, have, c.intAsFloat);
    // alignForDiff must never touch want, even when have changes.
    EXPECT_EQ(want, c.wantAfter.is_null() ? c.want : c.wantAfter) << c.name;
    EXPECT_EQ(have, c.haveAfter) << c.name;
  }
}

}  // namespace
}  // namespace probekit
