#include "probekit/search/reason.h"

#include <gtest/gtest.h>

#include <set>

#include "probekit/toml/reader.h"

namespace probekit::search {
namespace {

// The reason of what our reader says about a document.
std::string reasonOf(std::string_view doc, toml::Version version = toml::Version::V1_0_0) {
  toml::Value ignored;
  const Error err = toml::read(doc, version, ignored);
  EXPECT_TRUE(err) << doc;
  return InvalidReason(err.text());
}

// Documents with the same mistake get the same reason, wherever it is and
// whatever the key, token or character.
TEST(InvalidReason, IsTheSameForTheSameMistake) {
  const std::vector<std::vector<const char*>> alike = {
      {"a = 1_", "[t]\nlong_key = [2, 345_]", "x = {y = -7_}"},
      {"a = 0.1_", "b = 12.5_"},
      {"t = 07:32:00Z", "u = [23:59:59.5+01:00]"},
      {"d = 2023-02-", "e = {f = 1999-12-}"},
      {"d = 2023-02-29", "x.y = 1900-02-29T00:00:00Z"},
      {"d = 2023-04-31", "e = 2000-11-31", "f = 2000-02-30", "g = 2024-02-30"},
      {"a = 1\na = 2", "[t]\n\"x y\" = 1\n'x y' = 2"},
      {"[a]\n[a]", "[\"x.y\".z]\n[\"x.y\".z]"},
      {"a = \"\x01\"", "b = \"x\x1f\""},
      {"a = 1 b = 2", "a = 1 z = 2"},
  };
  for (const auto& docs : alike) {
    std::set<std::string> reasons;
    for (const char* doc : docs) reasons.insert(reasonOf(doc));
    EXPECT_EQ(reasons.size(), 1u) << docs[0] << " gives " << *reasons.begin() << " and "
                                  << *reasons.rbegin();
  }
}

// Mistakes that a library may make one at a time get different reasons:
// a fault that accepts one of them never hides a fault that accepts another.
TEST(InvalidReason, TellsDifferentMistakesApart) {
  const char* docs[] = {
      "a = 1_",
      "a = _1",
      "a = 1__2",
      "a = 0.1_",
      "a = 07:32:00Z",
      "a = 2023-02-",
      "a = 1979-05-27T",
      "a = 2023-02-29",
      "a = 2023-04-31",
      "a = 2023-01-32",
      "a = 2023-01-00",
      "a = 2023-13-01",
      "a = 2023-00-01",
      "a = 24:00:00",
      "a = 1.",
      "a = 1e",
      "a = 0x",
      "a = 01",
      "a = \"\x01\"",
      "a = \"\x7f\"",
      "a = \"\\q\"",
      "a = {b = 1,}",
      "a = 1 b",
      "a = 1 ]",
      "a = 99999999999999999999",
  };
  std::set<std::string> reasons;
  for (const char* doc : docs) EXPECT_TRUE(reasons.insert(reasonOf(doc)).second) << doc;
}

TEST(InvalidReason, NamesTheConstructAndTheRule) {
  EXPECT_EQ(reasonOf("a = 1_"), "invalid integer: an underscore at the end of the digits");
  EXPECT_EQ(reasonOf("a = 2023-02-29"), "invalid date-time: February 29 of a common year");
  EXPECT_EQ(reasonOf("a = 07:32:00Z"), "invalid date-time: an offset after a local time");
  EXPECT_EQ(reasonOf("a = 2023-02-"), "invalid date-time: a date cut short");
  EXPECT_EQ(reasonOf("[a]\n[a]"), "table [TABLE] is defined twice");
  EXPECT_EQ(reasonOf("a = 1 b = 2"), "expected the end of the line, found a letter");
}

}  // namespace
}  // namespace probekit::search
