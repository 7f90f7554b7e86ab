#include "probekit/search/simplify.h"

#include <gtest/gtest.h>

namespace probekit::search {
namespace {

using enum toml::Version;

std::string joined(const std::vector<std::string>& list) {
  std::string out;
  for (const std::string& s : list) out += (out.empty() ? "" : " ") + s;
  return out;
}

TEST(SimplerLiterals, OnePartSimplerAtATimeTheSimplestFirst) {
  struct Case {
    const char* literal;
    bool key;
    const char* simpler;
  };
  const Case cases[] = {
      {"0000-12-01T09:34:36", false,
       "1 0000-12-01 2000-12-01T09:34:36 0000-01-01T09:34:36 09:34:36 0000-12-01T00:34:36 "
       "0000-12-01T09:00:36 0000-12-01T09:34:00"},
      {"1979-05-27t07:32:00.5+01:00", false,
       "1 1979-05-27 2000-05-27t07:32:00.5+01:00 1979-01-27t07:32:00.5+01:00 "
       "1979-05-01t07:32:00.5+01:00 1979-05-27T07:32:00.5+01:00 07:32:00.5+01:00 "
       "1979-05-27t00:32:00.5+01:00 1979-05-27t07:00:00.5+01:00 1979-05-27t07:32:00+01:00 "
       "1979-05-27t07:32:00.5 1979-05-27t07:32:00.5Z"},
      // A date cut short keeps its mistake in the simpler forms.
      {"2023-02-", false, "1 2000-02- 2023-01-"},
      {"0x7FFF_FFFF_FFFF_FFFF_F", false, "1 0x1 147573952589676412927 0x7FFFFFFFFFFFFFFFF"},
      {"+1_000.5e3", false, "1 1.0 1e1 +1000.5e3 1_000.5e3"},
      {"23__45", false, "1 2345 1__1"},
      {"'x y'", false, "\"\" \"a\" '' 'a' \"x y\""},
      {"\"\"\"x\"\"\"", false, "\"\" \"a\" \"\"\"\"\"\" \"\"\"a\"\"\" \"x\""},
      {"'k'", true, "k a \"a\" \"k\""},
      {"\"\\u00e9\"", true, "a \"a\""},
      {"1", false, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(joined(SimplerLiterals(c.literal, c.key, V1_0_0)), c.simpler) << c.literal;
}

TEST(LiteralSpans, FindsStringsQuotedKeysAndValuesButNoBareKeys) {
  const std::string doc = "[t.u]\n\"k\".b = [1979-05-27 07:32:00, 'x'] # 5\nc = true";
  std::string found;
  for (const LiteralSpan& s : LiteralSpans(doc))
    found += doc.substr(s.begin, s.end - s.begin) + (s.key ? "(key)|" : "|");
  EXPECT_EQ(found, "\"k\"(key)|1979-05-27 07:32:00|'x'|true|");
}

TEST(SimplerValues, TheIntegerOneThenTheSameTypeSimpler) {
  toml::Datetime dt;
  dt.kind = toml::DatetimeKind::LocalDate;
  dt.year = 1979;
  dt.month = 5;
  dt.day = 1;
  const std::vector<toml::Value> simpler = SimplerValues(toml::Value::datetime(dt));
  ASSERT_EQ(simpler.size(), 3u);
  EXPECT_EQ(simpler[0].asInteger(), 1);
  EXPECT_EQ(simpler[1].asDatetime().year, 2000);
  EXPECT_EQ(simpler[2].asDatetime().month, 1);
  dt.kind = toml::DatetimeKind::Offset;
  dt.offsetMinutes = 60;
  const std::vector<toml::Value> fewer = SimplerValues(toml::Value::datetime(dt));
  ASSERT_GE(fewer.size(), 2u);
  EXPECT_EQ(fewer[1].asDatetime().kind, toml::DatetimeKind::LocalDate);
  EXPECT_EQ(fewer.back().asDatetime().kind, toml::DatetimeKind::LocalDatetime);
  EXPECT_TRUE(SimplerValues(toml::Value::integer(1)).empty());
  EXPECT_EQ(SimplerValues(toml::Value::string("abc")).size(), 3u);
}

}  // namespace
}  // namespace probekit::search
