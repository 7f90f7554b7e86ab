/*
 * Tests the JSON description in both directions. toDescription is fed a tree built by the reader
 * and compared with a hand-written description. fromDescription is fed hand-written JSON and
 * judged either by the kinds and values it yields or by a fragment of the error it returns. The
 * error checks search the message text, so rewording a message in fromDescription breaks them.
 */
#include "probekit/toml/description.h"

#include <gtest/gtest.h>

#include <string>

#include "probekit/toml/reader.h"

namespace probekit::toml {
namespace {

using nlohmann::json;

// Each scalar kind appears at least once, and the expected text shows the normal forms produced on
// output: the hex integer in decimal, 1e6 as 1e+06, a lower-case z raised to Z, and the space
// between date and time replaced by T.
TEST(TomlDescription, DescribesEveryScalar) {
  Value root;
  ASSERT_FALSE(
      read("i = 0xDEADBEEF\nf = [1e6, -0.0, 0.1, nan, -inf]\nb = true\n"
           "d = [1987-07-05T17:45:56.6z, 1979-05-27 00:32:00-07:00, 1977-12-21T10:32:00.555,"
           " 2000-02-29, 10:32:00.555]",
           Version::V1_0_0, root));
  const json want = json::parse(R"({
    "i": {"type": "integer", "value": "3735928559"},
    "f": [{"type": "float", "value": "1e+06"}, {"type": "float", "value": "-0"},
          {"type": "float", "value": "0.1"}, {"type": "float", "value": "nan"},
          {"type": "float", "value": "-inf"}],
    "b": {"type": "bool", "value": "true"},
    "d": [{"type": "datetime", "value": "1987-07-05T17:45:56.6Z"},
          {"type": "datetime", "value": "1979-05-27T00:32:00-07:00"},
          {"type": "datetime-local", "value": "1977-12-21T10:32:00.555"},
          {"type": "date-local", "value": "2000-02-29"},
          {"type": "time-local", "value": "10:32:00.555"}]
  })");
  EXPECT_EQ(toDescription(root), want);
}

// aot becomes an array of tables because every element is an object, empty ones included. mixed
// holds a tagged scalar and stays a plain array, and so does empty, which has no elements. In
// table, "type" maps to an object rather than a string, so the object is a table whose members
// happen to be named type and value. Bool text is accepted in upper case here.
TEST(TomlDescription, ReadsDescriptions) {
  Value root;
  ASSERT_FALSE(fromDescription(json::parse(R"({
    "aot": [{}, {"type": {"type": "string", "value": "x"}, "n": {}}],
    "mixed": [{}, {"type": "integer", "value": "1"}],
    "empty": [],
    "f": {"type": "float", "value": "+inf"},
    "g": {"type": "float", "value": "1"},
    "t": {"type": "time-local", "value": "07:32:00"},
    "table": {"type": {"type": "bool", "value": "TRUE"}, "value": {}, "x": {}}
  })"),
                               root));
  const auto& m = root.members();
  EXPECT_EQ(m.at("aot").kind(), Kind::ArrayOfTables);
  EXPECT_EQ(m.at("mixed").kind(), Kind::Array);
  EXPECT_EQ(m.at("empty").kind(), Kind::Array);
  EXPECT_EQ(m.at("g").asFloat(), 1.0);
  EXPECT_EQ(m.at("t").asDatetime().kind, DatetimeKind::LocalTime);
  EXPECT_TRUE(m.at("table").members().at("type").asBoolean());
}

// Each case pairs a malformed description with a fragment of its message. Only the fragment must
// stay stable. The root must be an object even when it would read as a tagged value.
TEST(TomlDescription, RejectsMalformedDescriptions) {
  const struct {
    const char* json;
    const char* error;
  } cases[] = {
      {"[]", "must be a JSON object"},
      {R"({"type": "string", "value": "x"})", "must be a JSON object"},
      {R"({"a": 1})", "expected an object, an array or a tagged value"},
      {R"({"a": null})", "expected an object, an array or a tagged value"},
      {R"({"a": {"type": "string", "value": 1}})", "must be strings"},
      {R"({"a": {"type": "text", "value": "x"}})", "unknown type \"text\""},
      {R"({"a": {"type": "integer", "value": "1.5"}})", "invalid integer"},
      {R"({"a": {"type": "integer", "value": "99999999999999999999"}})", "out of the range"},
      {R"({"a": {"type": "float", "value": "1e400"}})", "not a float"},
      {R"({"a": {"type": "float", "value": "0x10"}})", "not a float"},
      {R"({"a": {"type": "bool", "value": "yes"}})", "not a bool"},
      {R"({"a": {"type": "datetime", "value": "1979-05-27T07:32:00"}})", "not a datetime"},
      {R"({"a": {"type": "date-local", "value": "1979-02-30"}})", "day out of range"},
  };
  // A fresh root per case, so nothing left by an earlier failure can affect the next one.
  for (const auto& c : cases) {
    Value root;
    const Error e = fromDescription(json::parse(c.json), root);
    ASSERT_TRUE(e) << c.json;
    EXPECT_NE(e.text().find(c.error), std::string::npos) << c.json << "\ngot: " << e.text();
  }
}

// 100000 nested JSON arrays lie far beyond any reasonable depth, and fromDescription must return
// an error naming the nesting rather than follow every level.
TEST(TomlDescription, DeepNestingIsAnErrorNotACrash) {
  std::string text = "{\"a\": ";
  for (int i = 0; i < 100000; i++) text += "[";
  for (int i = 0; i < 100000; i++) text += "]";
  text += "}";
  Value root;
  const Error e = fromDescription(json::parse(text), root);
  ASSERT_TRUE(e);
  EXPECT_NE(e.text().find("nested too deeply"), std::string::npos);
}

}  // namespace
}  // namespace probekit::toml
