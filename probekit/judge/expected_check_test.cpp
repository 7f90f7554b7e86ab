/*
 * Checks CheckDescription against every expected JSON file of the built-in corpus, against forms
 * the judge accepts, and against faulty texts whose error names the key where the fault lies.
 */
#include "probekit/judge/expected_check.h"

#include <gtest/gtest.h>

#include <string>

#include "probekit/runner.h"

namespace probekit {
namespace {

// The root object, levels - 2 arrays and the innermost tagged object give exactly levels levels,
// so levels must be at least 2. nested(1000) sits at the limit and passes, while nested(1001) goes
// one level over.
std::string nested(size_t levels) {
  return "{\"a\": " + std::string(levels - 2, '[') + "{\"type\": \"bool\", \"value\": \"true\"}" +
         std::string(levels - 2, ']') + "}";
}

TEST(CheckDescription, EveryDescriptionOfTheCarriedCorpusPasses) {
  FileTreePtr tree = TestCases();
  size_t checked = 0;
  // Only the .json files under valid are checked; directories and all other files are skipped.
  ASSERT_FALSE(tree->walk("valid", [&](const std::string& path, const FileTree::Entry& e) {
    if (e.dir || !path.ends_with(".json")) return Error();
    ++checked;
    Error err = CheckDescription(e.data);
    EXPECT_FALSE(err) << path << ": " << err.text();
    return Error();
  }));
  // A lower bound on the count, so that a walk which found no files cannot pass.
  EXPECT_GT(checked, 250u);
}

TEST(CheckDescription, WhatTheJudgeReads) {
  // The last text has keys type, value and a third key, so it is walked as a table, and its "type"
  // member is itself checked as a tagged string.
  for (const char* ok : {
           R"({})",
           R"({"a": {"type": "integer", "value": "-9223372036854775808"}, "b": []})",
           R"({"f": [{"type": "float", "value": "+NaN"}, {"type": "float", "value": "-inf"},
                     {"type": "float", "value": "6.626e-34"}, {"type": "float", "value": "5."}]})",
           R"({"b": {"type": "bool", "value": "TRUE"}, "s": {"type": "string", "value": ""}})",
           R"({"d": {"type": "datetime", "value": "1979-05-27 07:32:00z"},
               "l": {"type": "datetime-local", "value": "1979-05-27T07:32:00.5"},
               "e": {"type": "date-local", "value": "1979-05-27"},
               "t": {"type": "time-local", "value": "07:32:00"}})",
           R"({"t": {"type": "array", "value": [{"type": "integer", "value": "1"}]}})",
           R"({"table": {"type": {"type": "string", "value": "x"}, "value": {}, "third": {}}})",
       }) {
    Error err = CheckDescription(ok);
    EXPECT_FALSE(err) << ok << ": " << err.text();
  }
  EXPECT_FALSE(CheckDescription(nested(1000)));
}

TEST(CheckDescription, FaultsNamedWithTheirPlace) {
  struct Case {
    std::string text;
    std::string error;
  };
  // The final case fails on depth before parsing, which keeps its 200000 nested arrays from ever
  // being built as a tree.
  const Case cases[] = {
      {R"({"a": {"b": [{"type": "date", "value": "1979-05-27"}]}})",
       "at key \"a.b[0]\": unknown type \"date\" (the types are string, integer, float, bool, "
       "datetime, datetime-local, date-local, time-local)"},
      {R"({"a": {"type": "integer", "value": "0x10"}})",
       "at key \"a\": the value \"0x10\" does not read as integer"},
      {R"({"a": {"type": "integer", "value": "9223372036854775808"}})",
       "at key \"a\": the value \"9223372036854775808\" does not read as integer"},
      {R"({"a": {"type": "float", "value": "1_000.0"}})",
       "at key \"a\": the value \"1_000.0\" does not read as float"},
      {R"({"a": {"type": "bool", "value": "yes"}})",
       "at key \"a\": the value \"yes\" does not read as bool"},
      {R"({"a": {"type": "date-local", "value": "1979-05-27T07:32:00"}})",
       "at key \"a\": the value \"1979-05-27T07:32:00\" does not read as date-local"},
      {R"({"a": {"type": "integer", "value": 1}})",
       "at key \"a\": \"value\" is not a string but a number"},
      {R"({"a": {"type": 1, "value": "1"}})",
       "at key \"a\": \"type\" is not a string but a number"},
      {R"({"a": {"type": "array", "value": "1"}})",
       "at key \"a\": \"value\" of type \"array\" is not an array but a string"},
      {R"({"a": {"type": "time-local", "value": "07:32"}})",
       "at key \"a\": the value \"07:32\" does not read as time-local"},
      {R"({"a": [1]})",
       "at key \"a[0]\": a table, an array or a tagged value {\"type\": ..., \"value\": ...} is "
       "expected, not a number"},
      {R"([])", "not a description: its root must be a JSON object, the document's table"},
      {R"({"type": "string", "value": "x"})",
       "not a description: its root must be a JSON object, the document's table"},
      {R"({"a": )",
       "not JSON: parse error at line 1, column 7: syntax error while parsing value - unexpected "
       "end of input; expected '[', '{', or a literal"},
      {nested(1001),
       "nested more than 1000 levels deep: answers are judged to that depth, so no decoder can "
       "pass it"},
      {"{\"a\": [" + std::string(200000, '[') + std::string(200000, ']') + "]}",
       "nested more than 1000 levels deep: answers are judged to that depth, so no decoder can "
       "pass it"},
  };
  for (const Case& c : cases) EXPECT_EQ(CheckDescription(c.text).text(), c.error) << c.text;
}

}  // namespace
}  // namespace probekit
