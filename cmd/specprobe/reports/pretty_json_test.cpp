/*
 * Tests prettyJSON: layout of objects, arrays and numbers, refusal of anything that is not one
 * JSON value or a run of containers, the nesting bound, and keeping lines within 100 columns.
 */
#include "cmd/specprobe/reports/pretty_json.h"

#include <gtest/gtest.h>

namespace specprobe {
namespace {

// Keys come out in byte order because nlohmann::json keeps object members in a sorted map. The
// top-level object is never put on one line, even when it would fit.
TEST(PrettyJSON, Layout) {
  struct Case {
    const char* name;
    std::string in;
    std::string want;
  };
  // In the second case the longest one-line key, "bbb", sets the pad, so "a" and "zz" get extra
  // spaces. "c" holds an object inside an object, so it is not flat and goes after the one-line
  // group. In the numbers case only floats go through the fixed format, so 1e3 prints as 1000 and
  // 2.0 as 2.
  const Case cases[] = {
      {"top-level object, one-line members, keys sorted",
       R"({"t": {"type": "bool", "value": "false"}, "f": {"value": "false", "type": "bool"}})",
       "{\n"
       "  \"f\": {\"type\": \"bool\", \"value\": \"false\"},\n"
       "  \"t\": {\"type\": \"bool\", \"value\": \"false\"}\n"
       "}\n"},
      {"aligned values, one-line members before multi-line ones",
       R"({"c": {"d": {"e": 1}}, "bbb": "x", "a": [1, 2], "zz": null})",
       "{\n"
       "  \"a\":   [1, 2],\n"
       "  \"bbb\": \"x\",\n"
       "  \"zz\":  null,\n"
       "  \"c\": {\n"
       "    \"d\": {\"e\": 1}\n"
       "  }\n"
       "}\n"},
      {"keys in byte order", R"({"b": 1, "é": 2, "B": 3, "a": 4})",
       "{\n  \"B\": 3,\n  \"a\": 4,\n  \"b\": 1,\n  \"é\": 2\n}\n"},
      {"empty containers", R"({"a": {}, "b": []})", "{\n  \"a\": {},\n  \"b\": []\n}\n"},
      {"empty top-level object", " {} ", "{}\n"},
      {"array of objects and arrays", R"([{"b": [1, 2], "a": true}, [], [[1]]])",
       "[\n"
       "  {\"a\": true, \"b\": [1, 2]},\n"
       "  [],\n"
       "  [\n"
       "    [1]\n"
       "  ]\n"
       "]\n"},
      {"array of arrays of tables", R"({"a": [{"x": {"type": "integer", "value": "1"}}]})",
       "{\n"
       "  \"a\": [\n"
       "    {\n"
       "      \"x\": {\"type\": \"integer\", \"value\": \"1\"}\n"
       "    }\n"
       "  ]\n"
       "}\n"},
      {"html characters escaped", R"({"k": "<a & b>"})",
       "{\n  \"k\": \"\\u003ca \\u0026 b\\u003e\"\n}\n"},
      {"control characters escaped", "{\"k\": \"a\\u0001\\n\\t\"}",
       "{\n  \"k\": \"a\\u0001\\n\\t\"\n}\n"},
      {"numbers in plain decimal", R"([1e3, -7, 1.5e-3, 0.5, 12345678901234567890, 2.0])",
       "[1000, -7, 0.0015, 0.5, 12345678901234567890, 2]\n"},
      {"scalars", R"("str")", "\"str\"\n"},
      {"several objects one after another", "{\"b\": 2}\n{\"a\": 1}\n",
       "{\n  \"b\": 2\n}\n{\n  \"a\": 1\n}\n"},
  };
  for (const Case& c : cases) {
    auto got = prettyJSON(c.in);
    ASSERT_TRUE(got.has_value()) << c.name;
    EXPECT_EQ(*got, c.want) << c.name;
  }
}

// A scalar is read to the end of the text, so "1 2" fails as a whole, and any value after a
// container must itself be a container.
TEST(PrettyJSON, NotJSONIsRefused) {
  const std::string cases[] = {
      "",
      "\n",
      "Exit 1\n",
      "a = 1\n",
      "{\"a\": 1",
      "{\"a\": 1}}",
      "{} x",
      "1 2",
      "{}\n5",
      "{\"a\": \"\xff\"}",  // invalid UTF-8
      "{\"a\": 1,}",
      std::string("{}\0x", 4),  // the reader alone would stop at the NUL
      std::string("1\0", 2),
  };
  for (const std::string& c : cases) EXPECT_FALSE(prettyJSON(c).has_value()) << c;
}

// containerEnd returns npos as soon as the depth passes 100, so an unclosed run of a million
// brackets is refused early. Inside a string a backslash skips the next byte, so the escaped quote
// does not end the string.
TEST(PrettyJSON, NestingIsBounded) {
  auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  EXPECT_TRUE(prettyJSON(nested(kMaxPrettyDepth)).has_value());
  EXPECT_FALSE(prettyJSON(nested(kMaxPrettyDepth + 1)).has_value());
  EXPECT_FALSE(prettyJSON(std::string(1000000, '[')).has_value());
  EXPECT_FALSE(prettyJSON(nested(1000000)).has_value());
  // Brackets inside strings do not count.
  EXPECT_TRUE(prettyJSON("{\"a\": \"" + std::string(1000, '[') + "\\\"\"}").has_value());
}

// Inside "a", the one-line form of "b" is about 138 columns, far past 100 even before indentation,
// so the object goes multi-line.
TEST(PrettyJSON, WideValuesBreakAt100Columns) {
  std::string longValue(60, 'v');
  // The one-line form of "b" passes column 100, so it gets its own lines.
  std::string in = R"({"a": {"b": {"x": ")" + longValue + R"(", "y": ")" + longValue + R"("}}})";
  EXPECT_EQ(*prettyJSON(in),
            "{\n"
            "  \"a\": {\n"
            "    \"b\": {\n"
            "      \"x\": \"" +
                longValue +
                "\",\n"
                "      \"y\": \"" +
                longValue +
                "\"\n"
                "    }\n"
                "  }\n"
                "}\n");

  // A long array of scalars wraps under its first element.
  std::string numbers = "[";
  // The opening bracket stands at column 10, after two spaces, the quoted key and ": ".
  // Continuation lines therefore start at column 11, under the first number.
  for (int i = 0; i < 100; ++i) numbers += (i ? ", " : "") + std::to_string(1000 + i);
  numbers += "]";
  std::string out = *prettyJSON("{\"list\": " + numbers + "}");
  size_t lines = 0;
  for (size_t start = 0; start < out.size();) {
    size_t end = out.find('\n', start);
    std::string line = out.substr(start, end - start);
    EXPECT_LE(line.size(), 100u) << line;
    if (lines >= 2 && line != "}") {
      EXPECT_EQ(line.substr(0, 12), std::string(11, ' ') + "1");
    }
    ++lines;
    start = end + 1;
  }
  EXPECT_GT(lines, 5u);
  EXPECT_EQ(out.substr(0, 21), "{\n  \"list\": [1000, 10");
}

}  // namespace
}  // namespace specprobe
