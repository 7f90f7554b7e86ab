#include "probekit/search/shape.h"

#include <gtest/gtest.h>

namespace probekit::search {
namespace {

// Findings that differ only in names and literal values are one finding;
// the form of a value, the kinds of characters and the structure count.
TEST(DocumentShape, BlanksNamesAndLiteralValues) {
  struct Case {
    std::string a, b;
    bool same;
  };
  const Case cases[] = {
      {"a = 1e5", "other = 2e7", true},
      {"a = 1e5", "a = 1.5", true},
      {"a = 1", "a = 1.5", false},  // the kind of a literal stays
      {"a = 1979-05-27", "a = 07:32:00", true},
      {"a = 01", "a = 007", true},  // no literal: the form of the mistake counts
      {"a = 01", "a = 1", false},
      {"a = 1.5", "a = inf", true},
      {"a = 01", "a = 1__2", false},
      {"a = 0000-01-31t23:59:41", "a = 2000-11-11T00:00:00", true},
      {"a = \"xy z\"", "b = \"hello there\"", true},
      {"a = \"x\\u0000\"", "a = \"x\\n\"", false},
      {"a = 1979-05-27T07:32:00Z", "b = 2000-01-01T00:00:00Z", true},
      {"a = 1979-05-27T07:32:00Z", "b = 2000-01-01T00:00:00+01:00", true},
      {"a = 1979-05-27", "b = 2000-01-01T00:00:00", true},
      {"[t]\nx = true", "[u]\ny = true", true},
      {"x = true", "x = false", true},
      {"x = true", "x = 'true'", false},
      {"a = 1", "a  =\t1", true},
      {"a=1", "a = 1", false},
      {"a = 1\n", "a = 1\r\n", false},
      {"k = 1", std::string(101, 'k') + " = 1", false},
      {"c=01", "\"\"=01", true},  // quoted or bare, a name is a name
      {"a.'b c'.d = 1", "x.y.z = 2", true},
      {"[a.b]\nx = 1", "[2000-01-01]\nx = 1", false},
      {"a = 'x", "b = 'yy", true},  // broken off at the line end
  };
  for (const Case& c : cases)
    EXPECT_EQ(
        DocumentShape(c.a, toml::Version::V1_0_0) == DocumentShape(c.b, toml::Version::V1_0_0),
        c.same)
        << c.a << " / " << c.b;
}

toml::Value one(const std::string& key, toml::Value v) {
  toml::Value t = toml::Value::table();
  t.members().emplace(key, std::move(v));
  return t;
}

TEST(TreeShape, BlanksNamesAndLiteralValues) {
  using V = toml::Value;
  struct Case {
    V a, b;
    bool same;
  };
  const Case cases[] = {
      {one("a", V::floating(1000.0)), one("b", V::floating(2.0)), true},
      {one("a", V::floating(1000.0)), one("a", V::floating(1.5)), true},
      {one("a", V::floating(1000.0)), one("a", V::integer(1000)), false},
      {one("a b", V::integer(1)), one("c d", V::integer(7)), true},
      {one("a b", V::integer(1)), one("ab", V::integer(1)), false},
      {one("a", V::string("x\x01")), one("a", V::string("x")), false},
      {one("a", V::floating(-5.0)), one("a", V::floating(7.0)), true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TreeShape(c.a) == TreeShape(c.b), c.same)
        << TreeShape(c.a) << " / " << TreeShape(c.b);
}

}  // namespace
}  // namespace probekit::search
