/*
 * Tests the reducers and the token helpers they rely on. ReduceDocument and ReduceTree each take
 * an input and a check that stands for a finding, and shrink the input in place to an exact
 * expected minimum. The stop callback and maxTrials bound the number of trials. The token tests
 * show that SplitTokens and SplitLines lose no bytes, and that BracketSpans and SpanItems skip
 * brackets and commas inside strings and comments.
 */
#include "probekit/search/reduce.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "probekit/search/judge.h"
#include "probekit/search/tokens.h"
#include "probekit/toml/reader.h"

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
    // The check looks only past the first '=', so the comment, the headers and every other line
    // can go.
    const size_t eq = d.find('=');
    // The "00" must be followed by a nonzero digit somewhere after the '='. "=007" is minimal:
    // dropping any one byte loses the '=', the pair of zeros or the 7.
    return eq != std::string::npos && d.find("00", eq) != std::string::npos &&
           d.find_first_of("123456789", eq) != std::string::npos;
  };
  const Reduced r = ReduceDocument(doc, check, ReduceLimits());
  EXPECT_TRUE(r.complete);
  EXPECT_TRUE(check(doc));
  EXPECT_EQ(doc, "=007");  // two zeros after "=", then a digit that is not
  EXPECT_LT(r.trials, 400u);
}

// An array or inline table gives way to one of its values, which keeps the
// document valid where deleting its brackets one by one would not.
TEST(ReduceDocument, UnwrapsArraysAndInlineTables) {
  std::string doc = "''=[{\"\"={},_=[{\"\"=2023-04-30}],w=0000-01-31T23:59:41}]\n";
  // The check accepts any document the reader refuses that still holds "0000-". The span pass
  // replaces the array with one of its values, and simplifyLiterals shortens the key and the rest
  // of the date-time.
  const auto check = [](const std::string& d) {
    toml::Value ignored;
    return !toml::read(d, toml::Version::V1_0_0, ignored) && d.find("0000-") != std::string::npos;
  };
  EXPECT_TRUE(ReduceDocument(doc, check, ReduceLimits()).complete);
  // The key and the date-time are simpler too: year 0 is what matters.
  EXPECT_EQ(doc, "a=0000-01-01");
}

// The check never holds, so every trial fails and the document never changes.
TEST(ReduceDocument, StopsWhenAsked) {
  std::string doc(200, 'x');
  size_t calls = 0;
  ReduceLimits limits;
  // Budget::spent asks stop before each trial. After five calls stop is true, so no sixth trial
  // runs.
  limits.stop = [&] { return calls >= 5; };
  const Reduced r = ReduceDocument(
      doc, [&](const std::string&) { return ++calls, false; }, limits);
  EXPECT_FALSE(r.complete);
  EXPECT_EQ(calls, 5u);
  EXPECT_EQ(doc, std::string(200, 'x'));  // unchanged: no step was taken
  limits = ReduceLimits();
  // With a check that always fails, the reduction runs until maxTrials is spent, so it reports
  // exactly 3 trials.
  limits.maxTrials = 3;
  EXPECT_EQ(ReduceDocument(
                doc, [](const std::string&) { return false; }, limits)
                .trials,
            3u);
}

// Looks through members and elements at any depth. A finding can therefore still hold after its
// float moves up a level.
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

// Builds {list: ["s", {x: 1, y: 1000.0}, true], other: "text"}. Only y matters.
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
  // The drop and hoist passes leave only the float under one member. shortenTexts then takes that
  // member's name down to the empty string, because every name keeps the check true.
  EXPECT_TRUE(r.complete);
  // The float alone is left, under the shortest name there is.
  ASSERT_EQ(tree.members().size(), 1u);
  EXPECT_EQ(tree.members().begin()->first, "");
  EXPECT_EQ(tree.members().begin()->second.kind(), toml::Kind::Float);

  // A name that the finding needs comes up to the root.
  tree = toml::Value::table();
  tree.members().emplace("outer", toml::Value::table());
  tree.members()["outer"].members().emplace("a b", toml::Value::integer(1));
  // liftMembers puts "a b" in the place of outer. No shorter name passes, because the check needs
  // "a b" in the description.
  ReduceTree(
      tree,
      [](const toml::Value& t) { return DescriptionText(t).find("a b") != std::string::npos; },
      ReduceLimits());
  EXPECT_EQ(DescriptionText(tree), R"({"a b":{"type":"integer","value":"1"}})");

  // An element of an array of tables stays a table.
  toml::Value aot = toml::Value::arrayOfTables();
  aot.elements().push_back(inner);
  tree = toml::Value::table();
  tree.members().emplace("t", aot);
  // The check needs the first member to stay an array of tables. hoistNodes and simplifyValues
  // must not turn its element into a float.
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
  // A 150-byte key, and a string whose é is two bytes but one code point.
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
  // Single-character removal stops at 101 bytes, the shortest key the check accepts.
  EXPECT_EQ(tree.members().begin()->first, std::string(101, 'k'));
  // The string is cut by code points, so é goes whole and never leaves half a UTF-8 sequence.
  EXPECT_EQ(tree.members().begin()->second.asString(), "\x01");
}

TEST(Tokens, PutTogetherGiveTheTextAgain) {
  const std::string text = "a.b = \"x y\" # \xC3\xA9\xE2\x82\xAC\r\n[t]\tv=1e+5";
  std::string joined;
  // ReduceDocument rebuilds doc by joining tokens, so the join must give back every byte.
  for (const std::string& t : SplitTokens(text)) joined += t;
  EXPECT_EQ(joined, text);
  const std::vector<std::string> tokens = SplitTokens(text);
  EXPECT_EQ(tokens[0], "a.b");
  // A UTF-8 sequence is one token, not its bytes.
  EXPECT_NE(std::find(tokens.begin(), tokens.end(), "\xC3\xA9"), tokens.end());
  EXPECT_EQ(SplitLines("a\r\nb\nc"), (std::vector<std::string>{"a\r\n", "b\n", "c"}));
}

TEST(Tokens, FindsBracketsAndTheirValuesOutsideStrings) {
  const std::string doc = "a = [1, \"]\", {b = [2], c = 'x,y'}] # [\n[t]";
  // Spans come in order of their opening bracket: the outer array, the inline table, [2], then
  // [t]. The '[' after '#' is not one of them.
  const std::vector<BracketSpan> spans = BracketSpans(doc);
  ASSERT_EQ(spans.size(), 4u);
  EXPECT_EQ(doc.substr(spans[0].open, spans[0].close - spans[0].open + 1),
            "[1, \"]\", {b = [2], c = 'x,y'}]");
  const auto texts = [&](const BracketSpan& span, bool values) {
    std::vector<std::string> out;
    for (const SpanItem& item : SpanItems(doc, span))
      out.push_back(doc.substr(values ? item.value : item.begin,
                               item.end - (values ? item.value : item.begin)));
    return out;
  };
  EXPECT_EQ(texts(spans[0], false),
            (std::vector<std::string>{"1", "\"]\"", "{b = [2], c = 'x,y'}"}));
  EXPECT_EQ(texts(spans[1], false), (std::vector<std::string>{"b = [2]", "c = 'x,y'"}));
  // item.value starts after the key and '='. reduceSpans puts this text in the place of the whole
  // span.
  EXPECT_EQ(texts(spans[1], true), (std::vector<std::string>{"[2]", "'x,y'"}));
  EXPECT_EQ(doc.substr(spans[3].open), "[t]");
}

}  // namespace
}  // namespace probekit::search
