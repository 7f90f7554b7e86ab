/*
 * Checks type names, literal dumps and plain renderings for JSON values parsed from text and TOML
 * values built in code. The cases cover the nesting bound, each date-time kind, the float forms,
 * quoting, and key order in containers.
 */
#include "probekit/judge/value_text.h"

#include <gtest/gtest.h>

namespace probekit {
namespace {

using nlohmann::json;

TEST(Render, JSON) {
  struct Case {
    const char* text;
    const char* type;
    const char* hash;
    const char* plain;
  } cases[] = {
      {R"({"value": "1", "type": "integer"})", "object", R"({"type": "integer", "value": "1"})",
       "{type: integer, value: 1}"},
      {R"(["a\"b", 1, 1.5, 1e6, true, null, [], {}])", "array",
       R"(["a\"b", 1, 1.5, 1e+06, true, null, [], {}])",
       R"([a"b, 1, 1.5, 1e+06, true, null, [], {}])"},
      // A string that a message could not show as itself is quoted.
      {R"("tab\there")", "string", R"("tab\there")", R"("tab\there")"},
      {R"("")", "string", R"("")", R"("")"},
      {R"(" x")", "string", R"(" x")", R"(" x")"},
      {R"("a b")", "string", R"("a b")", "a b"},
      {"-0.0", "number", "-0", "-0"},
      {"18446744073709551615", "number", "1.8446744073709552e+19", "1.8446744073709552e+19"},
      {"false", "boolean", "false", "false"},
      {"null", "null", "null", "null"},
  };
  // All three renderings are checked on the same parsed value.
  for (const Case& c : cases) {
    json v = json::parse(c.text);
    EXPECT_EQ(fmtType(v), c.type) << c.text;
    EXPECT_EQ(fmtHashV(v), c.hash) << c.text;
    EXPECT_EQ(fmtPlain(v), c.plain) << c.text;
  }
}

TEST(Render, DeepJSONStopsAtTheBound) {
  // 20000 levels is far past kMaxNesting, so the dump must stop at 1000 "[" followed by "...", and
  // still close every bracket it opened.
  std::string text = std::string(20000, '[') + std::string(20000, ']');
  json v = json::parse(text);
  std::string hash = fmtHashV(v);
  EXPECT_EQ(hash, std::string(kMaxNesting, '[') + "..." + std::string(kMaxNesting, ']'));
  // At this depth both forms write only brackets and "...", so they must agree.
  EXPECT_EQ(fmtPlain(v), hash);
}

// Builds the sample 1979-05-27 07:32 for the given kind; fields that kind does not use are set to
// 0, or to 1 for month and day.
toml::Value dt(toml::DatetimeKind kind, int offset, bool z, int nanos = 0) {
  toml::Datetime d;
  d.kind = kind;
  d.year = kind == toml::DatetimeKind::LocalTime ? 0 : 1979;
  d.month = kind == toml::DatetimeKind::LocalTime ? 1 : 5;
  d.day = kind == toml::DatetimeKind::LocalTime ? 1 : 27;
  d.hour = kind == toml::DatetimeKind::LocalDate ? 0 : 7;
  d.minute = kind == toml::DatetimeKind::LocalDate ? 0 : 32;
  d.nanosecond = nanos;
  d.offsetMinutes = offset;
  d.offsetZ = z;
  return toml::Value::datetime(d);
}

TEST(Render, TOMLScalars) {
  using toml::DatetimeKind;
  using toml::Value;
  struct Case {
    Value v;
    const char* type;
    const char* hash;
    const char* plain;
  } cases[] = {
      {Value::string("a\"b"), "string", R"("a\"b")", "a\"b"},
      {Value::integer(-9223372036854775807 - 1), "integer", "-9223372036854775808",
       "-9223372036854775808"},
      {Value::floating(1), "float", "1.0", "1"},
      {Value::floating(-0.0), "float", "-0.0", "-0"},
      {Value::floating(1e6), "float", "1e+06", "1e+06"},
      {Value::floating(0.5), "float", "0.5", "0.5"},
      {Value::floating(-std::numeric_limits<double>::infinity()), "float", "-Inf", "-Inf"},
      {Value::boolean(true), "bool", "true", "true"},
      {dt(DatetimeKind::Offset, 0, true), "datetime", "1979-05-27T07:32:00Z",
       "1979-05-27 07:32:00 +0000 UTC"},
      {dt(DatetimeKind::Offset, -420, false), "datetime", "1979-05-27T07:32:00-07:00",
       "1979-05-27 07:32:00 -0700 -0700"},
      {dt(DatetimeKind::Offset, 0, false), "datetime", "1979-05-27T07:32:00+00:00",
       "1979-05-27 07:32:00 +0000 +0000"},
      {dt(DatetimeKind::LocalDatetime, 0, false, 500000000), "datetime", "1979-05-27T07:32:00.5",
       "1979-05-27 07:32:00.5"},
      {dt(DatetimeKind::LocalDate, 0, false), "datetime", "1979-05-27", "1979-05-27"},
      {dt(DatetimeKind::LocalTime, 0, false, 999), "datetime", "07:32:00.000000999",
       "07:32:00.000000999"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fmtType(c.v), c.type) << c.hash;
    EXPECT_EQ(fmtHashV(c.v), c.hash);
    EXPECT_EQ(fmtVal(c.v), c.plain);
  }
}

TEST(Render, TOMLContainers) {
  using toml::Value;
  // Members are inserted "b" before "a", yet both renderings list "a" first, so members() keeps
  // keys in order.
  Value inner = Value::table();
  // The key "x y" holds a blank: the dump quotes it, and the plain form writes it bare.
  inner.members()["x y"] = Value::floating(2);
  Value aot = Value::arrayOfTables();
  aot.elements().push_back(inner);
  Value arr = Value::array();
  arr.elements().push_back(Value::integer(1));
  arr.elements().push_back(Value::string("s"));
  Value root = Value::table();
  root.members()["b"] = arr;
  root.members()["a"] = aot;
  EXPECT_EQ(fmtType(root), "table");
  EXPECT_EQ(fmtType(aot), "array of tables");
  EXPECT_EQ(fmtType(arr), "array");
  // floating(2) appears as 2.0 in the dump and as 2 in the plain form.
  EXPECT_EQ(fmtHashV(root), R"({"a": [{"x y": 2.0}], "b": [1, "s"]})");
  EXPECT_EQ(fmtVal(root), "{a: [{x y: 2}], b: [1, s]}");
}

}  // namespace
}  // namespace probekit
