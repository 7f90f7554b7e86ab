/*
 * Tests the reader through its JSON description. A valid document is read, converted with
 * toDescription and compared with an expected description, so these tests also pin the normal
 * forms of dates, floats and integers. An invalid document must fail with an error containing a
 * given fragment, which often includes line and column. Most tables run every case under both TOML
 * versions; VersionDifferences instead pairs the 1.1.0 result with the 1.0.0 message. Further
 * tests cover depth limits, float signs and NaN, the kinds of arrays, exact datetime nanoseconds
 * and kind names.
 */
#include "probekit/toml/reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include <nlohmann/json.hpp>

#include "probekit/toml/description.h"

namespace probekit::toml {
namespace {

using nlohmann::json;

using enum Version;

// A read failure is recorded as a test failure with the message and the document, and the test
// goes on with whatever description root gives.
json decode(std::string_view doc, Version v) {
  Value root;
  Error e = read(doc, v, root);
  EXPECT_FALSE(e) << e.text() << "\nin: " << doc;
  return toDescription(root);
}

// The counterpart of decode: an accepted document fails the test, and callers search the returned
// text for a fragment.
std::string errorOf(std::string_view doc, Version v) {
  Value root;
  Error e = read(doc, v, root);
  EXPECT_TRUE(e) << "accepted: " << doc;
  return e.text();
}

// The tagged form every scalar takes in a description.
json tag(const char* type, const char* value) {
  return {{"type", type}, {"value", value}};
}

struct ValidCase {
  const char* doc;
  json want;
};

// Documents that read alike under both versions.
TEST(TomlReader, ReadsValidDocuments) {
  // Notable cases. '3.14' as a key is the dotted key 3 . 14, not a float. The integers reach both
  // ends of the 64-bit range. 1e-400 underflows to 0, while 1e400 further down is an error. A
  // fraction past nine digits is cut to nanoseconds, and 23:59:60 is accepted. In the header cases
  // an Implicit parent is later defined by its own header, and [[x]] is reopened through its
  // latest element.
  const ValidCase cases[] = {
      {"", json::object()},
      {"\xEF\xBB\xBF# a byte-order mark at the start is no content\n", json::object()},
      {"a = 1\r\nb = 'x'\r\n", {{"a", tag("integer", "1")}, {"b", tag("string", "x")}}},
      {"\"\" = 1\n'a.b' = 2", {{"", tag("integer", "1")}, {"a.b", tag("integer", "2")}}},
      {"a . b. c = true", {{"a", {{"b", {{"c", tag("bool", "true")}}}}}}},
      {"3.14 = 'pi'", {{"3", {{"14", tag("string", "pi")}}}}},
      {"i = [0xDEAD_beef, 0o755, 0b1_0_1, -0, +7, -9223372036854775808, 9223372036854775807]",
       {{"i",
         {tag("integer", "3735928559"), tag("integer", "493"), tag("integer", "5"),
          tag("integer", "0"), tag("integer", "7"), tag("integer", "-9223372036854775808"),
          tag("integer", "9223372036854775807")}}}},
      {"f = [1e06, -2E-2, 6.626e-34, 224_617.445_991, -0.0, +inf, -inf, 1e-400]",
       {{"f",
         {tag("float", "1e+06"), tag("float", "-0.02"), tag("float", "6.626e-34"),
          tag("float", "224617.445991"), tag("float", "-0"), tag("float", "inf"),
          tag("float", "-inf"), tag("float", "0")}}}},
      {"d = [1979-05-27T07:32:00Z, 1979-05-27 00:32:00.5-07:00, 1979-05-27t07:32:00z,"
       " 2000-02-29, 07:32:00.123456789999, 2016-12-31T23:59:60Z]",
       {{"d",
         {tag("datetime", "1979-05-27T07:32:00Z"), tag("datetime", "1979-05-27T00:32:00.5-07:00"),
          tag("datetime", "1979-05-27T07:32:00Z"), tag("date-local", "2000-02-29"),
          tag("time-local", "07:32:00.123456789"), tag("datetime", "2016-12-31T23:59:60Z")}}}},
      {"s = \"\\\"\\\\\\b\\t\\n\\f\\r\\u00e9\\U0001F600\"",
       {{"s", tag("string", "\"\\\b\t\n\f\r\xC3\xA9\xF0\x9F\x98\x80")}}},
      {"s = \"\"\"\r\nline\r\n  \\  \r\n\n   end\"\"\"", {{"s", tag("string", "line\n  end")}}},
      {"s = \"\"\"\"\"x\"\"\"\"\"", {{"s", tag("string", "\"\"x\"\"")}}},
      {"s = '''\n''x'' \\n'''''", {{"s", tag("string", "''x'' \\n''")}}},
      {"a = [\n 1, # one\n 2,\n]", {{"a", {tag("integer", "1"), tag("integer", "2")}}}},
      {"a = [[], [[]], {}]", {{"a", {json::array(), {json::array()}, json::object()}}}},
      {"t = {a.b = 1, a.c = [ 2,\n 3 ]}",
       {{"t",
         {{"a",
           {{"b", tag("integer", "1")}, {"c", {tag("integer", "2"), tag("integer", "3")}}}}}}}},
      {"[a.b.c]\n[a]\nx = 1\n[a.b]\n",
       {{"a", {{"x", tag("integer", "1")}, {"b", {{"c", json::object()}}}}}}},
      {"a.b = 1\n[a.c]\nd = 2",
       {{"a", {{"b", tag("integer", "1")}, {"c", {{"d", tag("integer", "2")}}}}}}},
      {"[[x]]\n[x.y]\nz=1\n[[x]]\n[[x.w]]\n[[x.w]]",
       {{"x", {{{"y", {{"z", tag("integer", "1")}}}}, {{"w", {json::object(), json::object()}}}}}}},
  };
  // Every case must give the same description under both versions.
  for (const ValidCase& c : cases) {
    for (Version v : {V1_0_0, V1_1_0}) {
      EXPECT_EQ(decode(c.doc, v), c.want) << c.doc;
    }
  }
}

// What TOML 1.1.0 added; 1.0.0 rejects each with a message that says so.
TEST(TomlReader, VersionDifferences) {
  // want11 is the result under 1.1.0 and error10 a fragment of the 1.0.0 message. The inline-table
  // messages point at the first offending character: the closing brace at column 12 after a
  // trailing comma, and the line break at column 6 right after the opening brace.
  const struct {
    const char* doc;
    json want11;
    const char* error10;
  } cases[] = {
      {"s = \"\\e\"",
       {{"s", tag("string", "\x1B")}},
       "line 1, column 6: the escape \\e needs TOML 1.1.0"},
      {"s = \"\"\"\\xe9\"\"\"",
       {{"s", tag("string", "\xC3\xA9")}},
       "the escape \\x needs TOML 1.1.0"},
      {"t = 07:32", {{"t", tag("time-local", "07:32:00")}}, "seconds are required in TOML 1.0.0"},
      {"t = 1979-05-27 07:32Z",
       {{"t", tag("datetime", "1979-05-27T07:32:00Z")}},
       "seconds are required in TOML 1.0.0"},
      {"t = 1979-05-27T07:32",
       {{"t", tag("datetime-local", "1979-05-27T07:32:00")}},
       "seconds are required in TOML 1.0.0"},
      {"t = {a = 1,}",
       {{"t", {{"a", tag("integer", "1")}}}},
       "line 1, column 12: a trailing comma in an inline table needs TOML 1.1.0"},
      {"t = {\n  a = 1, # c\n  b = {\n  },\n}",
       {{"t", {{"a", tag("integer", "1")}, {"b", json::object()}}}},
       "line 1, column 6: newlines and comments inside an inline table need TOML 1.1.0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decode(c.doc, V1_1_0), c.want11) << c.doc;
    // errorOf runs twice here, the second time only to print the message when the check fails.
    EXPECT_NE(errorOf(c.doc, V1_0_0).find(c.error10), std::string::npos) << c.doc << "\n"
                                                                         << errorOf(c.doc, V1_0_0);
  }
}

// Rejected under both versions; the message names the line and column.
TEST(TomlReader, RejectsInvalidDocuments) {
  const struct {
    const char* doc;
    const char* error;
  } cases[] = {
      {"a = 1\na = 2", "line 2, column 1: duplicate key \"a\""},
      {"a = 1\n\n  a.b = 2", "line 3, column 3: cannot set \"a.b\": \"a\" is an integer"},
      {"[a]\n[a]", "line 2, column 1: table [a] is defined twice"},
      {"[a]\nb.c = 1\n[a.b]", "line 3, column 1: table [a.b] was already defined by dotted keys"},
      {"a = {}\n[a.b]", "line 2, column 1: cannot define [a.b]: \"a\" is an inline table"},
      {"a = {b = 1}\na.c = 2", "cannot set \"a.c\": \"a\" is an inline table"},
      {"a = []\n[[a]]", "line 2, column 1: cannot define [[a]]: \"a\" is already an array"},
      {"[[a]]\n[a]", "cannot define [a]: it is already an array of tables"},
      {"[a.b]\nx=1\n[a]\nb.y = 2",
       "line 4, column 1: cannot set \"b.y\": table \"b\" was defined by a header"},
      {"[[a]]\n[b]\n[x]\n[a.c]\n[[a.c]]", "cannot define [[a.c]]: \"a.c\" is already a table"},
      {"a = 01", "line 1, column 5: invalid integer \"01\": leading zeros are not allowed"},
      {"a = 9223372036854775808", "out of the range of a 64-bit signed integer"},
      {"a = -9223372036854775809", "out of the range of a 64-bit signed integer"},
      {"a = 0x8000000000000000", "out of the range of a 64-bit signed integer"},
      {"a = 1__0", "an underscore must stand between two digits"},
      {"a = 1e400", "out of the range of a 64-bit float"},
      {"a = .5", "invalid value \".5\""},
      {"a = 5.", "invalid float \"5.\": digits expected"},
      {"a = -0x1", "no sign"},
      {"a = Inf", "invalid value \"Inf\""},
      {"d = 2001-02-29", "day out of range for the month"},
      {"d = 2000-04-31", "day out of range for the month"},
      {"d = 2000-13-01", "month out of range"},
      {"d = 24:00:00", "hour out of range"},
      {"d = 00:00:61", "second out of range"},
      {"d = 1979-05-27T07:32:00+24:00", "offset out of range"},
      {"d = 07:32:00Z", "unexpected text after the time"},
      {"s = \"\\uD800\"", "escape \\uD800 is not a Unicode scalar value"},
      {"s = \"\\U00110000\"", "not a Unicode scalar value"},
      {"s = \"\\q\"", "invalid escape sequence \\q"},
      {"s = \"a\nb\"", "line 1, column 5: unterminated string"},
      {"s = \"\"\"a\"\"\"\"\"\"", "too many quotation marks"},
      {"s = \"\"\"a\\ b\"\"\"", "a backslash followed by U+0020"},
      {"s = 'a\tb\x01'", "line 1, column 9: control character U+0001 is not allowed in a string"},
      {"s = '''a\rb'''", "a carriage return must be followed by a line feed"},
      {"a = 1\rb = 2", "line 1, column 6: a carriage return must be followed by a line feed"},
      {"# a\x7F\n", "line 1, column 4: control character U+007F is not allowed in a comment"},
      {"a = 1 b = 2", "line 1, column 7: expected the end of the line, found 'b'"},
      {"a = [1 2]", "expected ',' or ']' in an array, found '2'"},
      {"a = [1,,]", "expected a value, found ','"},
      {"a = [1", "unterminated array"},
      {"a = {b = 1", "unterminated inline table"},
      {"a = {,}", "expected a key, found ','"},
      {"\"\"\"k\"\"\" = 1", "a multi-line string cannot be a key"},
      {"[a] b = 1", "expected the end of the line, found 'b'"},
      {"[[a] ]", "expected ']]' to close the header"},
      {"= 1", "expected a key, found '='"},
      {"a =", "expected a value, found the end of the document"},
      {"k\xC3\xA9 = 1", "line 1, column 2: expected '=' after the key, found U+00E9"},
      {"a = 1\n\xEF\xBB\xBF b = 1", "line 2, column 1: expected a key, found U+FEFF"},
      {"a = '\xC0\xAF'", "line 1, column 6: the document is not valid UTF-8"},      // overlong
      {"a = '\xED\xA0\x80'", "line 1, column 6: the document is not valid UTF-8"},  // surrogate
      {"a = '\xF4\x90\x80\x80'", "the document is not valid UTF-8"},                // > U+10FFFF
      {"a = 'x\xE2\x82'", "line 1, column 7: the document is not valid UTF-8"},     // cut off
  };
  for (const auto& c : cases) {
    // Each refusal must hold under both versions with the same fragment.
    for (Version v : {V1_0_0, V1_1_0}) {
      const std::string e = errorOf(c.doc, v);
      EXPECT_NE(e.find(c.error), std::string::npos) << c.doc << "\ngot: " << e;
    }
  }
}

TEST(TomlReader, DeepNestingIsAnErrorNotACrash) {
  // Each opener is repeated 100000 times and never closed. The depth limit must stop the reader
  // long before the missing closers matter. Headers and dotted keys of 5001 parts then test the
  // limits on key length.
  for (const std::string open : {"[", "{a="}) {
    std::string doc = "x = ";
    for (int i = 0; i < 100000; i++) doc += open;
    EXPECT_NE(errorOf(doc, V1_1_0).find("nested too deeply"), std::string::npos) << open;
  }
  std::string header = "[a";
  for (int i = 0; i < 5000; i++) header += ".a";
  EXPECT_NE(errorOf(header + "]", V1_0_0).find("nested too deeply"), std::string::npos);
  std::string dotted = "a";
  for (int i = 0; i < 5000; i++) dotted += ".a";
  EXPECT_NE(errorOf(dotted + " = 1", V1_0_0).find("nested too deeply"), std::string::npos);

  // The innermost of these 999 arrays sits at depth 999, inside the limit of 1000, so the boundary
  // itself must be accepted.
  std::string deep = "x = ";
  for (int i = 0; i < 999; i++) deep += "[";
  for (int i = 0; i < 999; i++) deep += "]";
  Value root;
  EXPECT_FALSE(read(deep, V1_0_0, root));
}

TEST(TomlReader, KeepsFloatSignsAndSpecials) {
  Value root;
  // -0.0 must keep its sign bit, and both -nan and nan must read as NaN.
  ASSERT_FALSE(read("a = -0.0\nb = -nan\nc = nan\nd = 0.1", V1_0_0, root));
  const auto& m = root.members();
  EXPECT_TRUE(std::signbit(m.at("a").asFloat()));
  EXPECT_TRUE(std::isnan(m.at("b").asFloat()));
  EXPECT_TRUE(std::isnan(m.at("c").asFloat()));
  // Exact equality requires 0.1 to parse to the same double as the C++ literal.
  EXPECT_EQ(m.at("d").asFloat(), 0.1);
}

// An inline array of tables stays an Array and only [[b]] gives ArrayOfTables, whereas
// fromDescription turns arrays whose elements are all tables into arrays of tables.
TEST(TomlReader, ArraysOfTablesAndInlineArraysKeepTheirKinds) {
  Value root;
  ASSERT_FALSE(read("a = [{}]\n[[b]]", V1_0_0, root));
  EXPECT_EQ(root.members().at("a").kind(), Kind::Array);
  EXPECT_EQ(root.members().at("b").kind(), Kind::ArrayOfTables);
}

// unixNanos is a 128-bit count of nanoseconds from the epoch. Local values are placed at UTC, and
// a local time falls on 0000-01-01, as the last check shows. 9999-12-31T23:59:59Z is 253402300799
// seconds, and the nine fraction digits are added on top.
TEST(TomlDatetime, UnixNanosIsExactOverTheWholeRange) {
  const auto at = [](const char* doc) {
    Value root;
    EXPECT_FALSE(read(doc, V1_0_0, root)) << doc;
    return root.members().at("t").asDatetime().unixNanos();
  };
  EXPECT_EQ(at("t = 1970-01-01T00:00:00Z"), 0);
  EXPECT_EQ(at("t = 1970-01-01"), 0);  // local values are placed at UTC
  EXPECT_EQ(at("t = 1979-05-27T00:32:00-07:00"), at("t = 1979-05-27T07:32:00Z"));
  EXPECT_EQ(at("t = 1979-05-27T07:32:00.999999999Z") - at("t = 1979-05-27T07:32:00Z"), 999999999);
  // 2000 is a leap year, so from Feb 28 to Mar 1 is two days.
  EXPECT_EQ(at("t = 2000-03-01T00:00:00Z") - at("t = 2000-02-28T00:00:00Z"),
            __int128{2} * 86400 * 1000000000);
  const __int128 maxNanos = at("t = 9999-12-31T23:59:59.999999999Z");
  EXPECT_EQ(maxNanos, (__int128{253402300799} * 1000000000) + 999999999);
  EXPECT_EQ(at("t = 0000-01-01T00:00:00Z"), __int128{-62167219200} * 1000000000);
  EXPECT_EQ(at("t = 00:00:00"), at("t = 0000-01-01T00:00:00Z"));
}

// These names appear in reader messages such as "is already an array".
TEST(TomlValue, KindNames) {
  EXPECT_STREQ(kindName(Kind::ArrayOfTables), "array of tables");
  EXPECT_STREQ(kindName(Kind::Boolean), "bool");
  EXPECT_STREQ(kindName(Kind::Datetime), "datetime");
}

}  // namespace
}  // namespace probekit::toml
