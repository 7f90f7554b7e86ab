#include "probekit/search/reduce.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "probekit/search/tokens.h"

namespace probekit::search {
namespace {

TEST(ReduceDocument, KeepsOnlyWhatTheFindingNeeds) {
  std::string doc =
      "# a comment\n"
      "[server]\n"
      "host = \"example.org\"\n"
      "ports = [ 8000, 8001, 8002 ]\n"
      "\n"
      "[database]\n"
      "retries = 007\n"
      "timeout = 1.5\n";
  // The finding: a number with a leading zero after an equals sign.
  const auto check = [](const std::string& d) {
    const size_t eq = d.find('=');
    return eq != std::string::npos && d.find("00", eq) != std::string::npos &&
           d.find_first_of("123456789", eq) != std::string::npos;
  };
  const Reduced r = ReduceDocument(doc, check, ReduceLimits());
  EXPECT_TRUE(r.complete);
  EXPECT_TRUE(check(doc));
  EXPECT_EQ(doc, "=007");  // two zeros after "=", then a digit that is not
  EXPECT_LT(r.trials, 400u);
}

TEST(ReduceDocument, StopsWhenAsked) {
  std::string doc(200, 'x');
  size_t calls = 0;
  ReduceLimits limits;
  limits.stop = [&] { return calls >= 5; };
  const Reduced r = ReduceDocument(
      doc, [&](const std::string&) { return ++calls, false; }, limits);
  EXPECT_FALSE(r.complete);
  EXPECT_EQ(calls, 5u);
  EXPECT_EQ(doc, std::string(200, 'x'));  // unchanged: no step was taken
  limits = ReduceLimits();
  limits.maxTrials = 3;
  EXPECT_EQ(ReduceDocument(
                doc, [](const std::string&) { return false; }, limits)
                .trials,
            3u);
}

bool hasFloat(const toml::Value& v, double f) {
  if (v.kind() == toml::Kind::Float) return v.asFloat() == f;
  if (v.isTable())
    for (const auto& [k, m] : v.members())
      if (hasFloat(m, f)) return true;
  if (v.isArray() || v.isArrayOfTables())
    for (const toml::Value& e : v.elements())
      if (hasFloat(e, f)) return true;
  return false;
}

TEST(ReduceTree, DropsAndUnnestsWhatTheFindingDoesNotNeed) {
  toml::Value inner = toml::Value::table();
  inner.members().emplace("x", toml::Value::integer(1));
  inner.members().emplace("y", toml::Value::floating(1000.0));
  toml::Value list = toml::Value::array();
  list.elements().push_back(toml::Value::string("s"));
  list.elements().push_back(inner);
  list.elements().push_back(toml::Value::boolean(true));
  toml::Value tree = toml::Value::table();
  tree.members().emplace("list", list);
  tree.members().emplace("other", toml::Value::string("text"));
  const Reduced r = ReduceTree(
      tree, [](const toml::Value& t) { return hasFloat(t, 1000.0); }, ReduceLimits());
  EXPECT_TRUE(r.complete);
  // The float alone is left, under the shortest name there is.
  ASSERT_EQ(tree.members().size(), 1u);
  EXPECT_EQ(tree.members().begin()->first, "");
  EXPECT_EQ(tree.members().begin()->second.kind(), toml::Kind::Float);

  // An element of an array of tables stays a table.
  toml::Value aot = toml::Value::arrayOfTables();
  aot.elements().push_back(inner);
  tree = toml::Value::table();
  tree.members().emplace("t", aot);
  ReduceTree(
      tree,
      [](const toml::Value& t) {
        return t.members().begin()->second.isArrayOfTables() && hasFloat(t, 1000.0);
      },
      ReduceLimits());
  const toml::Value& kept = tree.members().begin()->second;
  ASSERT_EQ(kept.elements().size(), 1u);
  EXPECT_TRUE(kept.elements()[0].isTable());
}

TEST(ReduceTree, ShortensStringsAndKeysByCharacters) {
  toml::Value tree = toml::Value::table();
  tree.members().emplace(std::string(150, 'k'), toml::Value::string("a\xC3\xA9\x01z"));
  // The finding: a key longer than 100 bytes and a control character.
  const auto check = [](const toml::Value& t) {
    for (const auto& [k, v] : t.members())
      if (k.size() > 100 && v.kind() == toml::Kind::String &&
          v.asString().find('\x01') != std::string::npos)
        return true;
    return false;
  };
  ReduceTree(tree, check, ReduceLimits());
  ASSERT_EQ(tree.members().size(), 1u);
  EXPECT_EQ(tree.members().begin()->first, std::string(101, 'k'));
  EXPECT_EQ(tree.members().begin()->second.asString(), "\x01");
}

TEST(Tokens, PutTogetherGiveTheTextAgain) {
  const std::string text = "a.b = \"x y\" # \xC3\xA9\xE2\x82\xAC\r\n[t]\tv=1e+5";
  std::string joined;
  for (const std::string& t : SplitTokens(text)) joined += t;
  EXPECT_EQ(joined, text);
  const std::vector<std::string> tokens = SplitTokens(text);
  EXPECT_EQ(tokens[0], "a.b");
  // A UTF-8 sequence is one token, not its bytes.
  EXPECT_NE(std::find(tokens.begin(), tokens.end(), "\xC3\xA9"), tokens.end());
  EXPECT_EQ(SplitLines("a\r\nb\nc"), (std::vector<std::string>{"a\r\n", "b\n", "c"}));
}

}  // namespace
}  // namespace probekit::search
