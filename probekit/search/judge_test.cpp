#include "probekit/search/judge.h"

#include <gtest/gtest.h>

#include "probekit/search/in_process_library.h"

namespace probekit::search {
namespace {

using enum toml::Version;

Verdict decode(std::string_view doc, std::function<Answer(std::string_view)> answer,
               bool intAsFloat = false) {
  InProcessLibrary lib(std::move(answer));
  JudgeSettings settings;
  settings.intAsFloat = intAsFloat;
  return JudgeDocument(lib, doc, settings);
}

Answer reference(std::string_view doc) {
  return ReferenceDecode(doc, V1_0_0);
}

// Each way a decoder can answer, and what the search makes of it.
TEST(JudgeDocument, SortsAnswersIntoKinds) {
  struct Case {
    const char* doc;
    Answer answer;
    bool finding;
    FindingKind kind;
    const char* signature;
    const char* valueType;
  };
  const Case cases[] = {
      {"a = 1", {0, R"({"a": {"type": "integer", "value": "1"}})"}, false, {}, "", ""},
      {"a = 01", {1, "leading zero"}, false, {}, "", ""},
      {"a = 01",
       {0, R"({"a": {"type": "integer", "value": "1"}})"},
       true,
       FindingKind::AcceptsInvalid,
       "invalid integer: leading zeros are not allowed",
       ""},
      {"a = 1", {1, "no"}, true, FindingKind::RejectsValid, "", ""},
      {"a = 1e5",
       {0, R"({"a": {"type": "integer", "value": "100000"}})"},
       true,
       FindingKind::OtherValues,
       "Key KEY is not \"float\" but \"integer\":",
       "float"},
      {"[t]\nb = 2000-01-01",
       {0, R"({"t": {"b": {"type": "date-local", "value": "2000-01-02"}}})"},
       true,
       FindingKind::OtherValues,
       "Values for key KEY don't match:",
       "date-local"},
      // The key path "b" of a member of the root table named "".
      {"\"\".b = 1.5",
       {0, R"({"": {"b": {"type": "float", "value": "1"}}})"},
       true,
       FindingKind::OtherValues,
       "Values for key KEY don't match:",
       "float"},
      // Which element of the array differs, the key path does not say.
      {"a = [{b = 1}, {b = 'x'}]",
       {0, R"({"a": [{}, {}]})"},
       true,
       FindingKind::OtherValues,
       "Could not find key KEY in parser output.",
       ""},
      // A value left out has no type to keep.
      {"a = 1",
       {0, R"({})"},
       true,
       FindingKind::OtherValues,
       "Could not find key KEY in parser output.",
       ""},
      {"a = 1", {2, ""}, true, FindingKind::DecoderFault, "exit status 2", ""},
      {"a = 01", {4, ""}, true, FindingKind::DecoderFault, "exit status 4", ""},
      // Exit status 3: the program cannot represent a value; no finding.
      {"a = 0000-01-01", {3, "year 0 is out of range"}, false, {}, "", ""},
      {"a = 1",
       {0, "not json"},
       true,
       FindingKind::DecoderFault,
       "decode JSON output from parser:",
       ""},
  };
  for (const Case& c : cases) {
    const Verdict v = decode(c.doc, [&](std::string_view) { return c.answer; });
    EXPECT_EQ(v.finding, c.finding) << c.doc << " / " << c.answer.text;
    if (!c.finding) continue;
    EXPECT_FALSE(v.undecided) << c.doc;
    EXPECT_EQ(v.kind, c.kind) << c.doc << " / " << c.answer.text;
    EXPECT_EQ(v.signature, c.signature) << c.doc << " / " << c.answer.text;
    EXPECT_EQ(v.valueType, c.valueType) << c.doc << " / " << c.answer.text;
  }
}

// A program that says it cannot represent a value is counted apart, never
// taken for a fault of the library.
TEST(JudgeDocument, CountsWhatTheProgramCannotRepresentApart) {
  for (const char* doc : {"a = 0000-01-01", "a = 01"}) {
    const Verdict v = decode(doc, [](std::string_view) { return Answer{3, "year 0"}; });
    EXPECT_FALSE(v.finding) << doc;
    EXPECT_TRUE(v.cannotRepresent) << doc;
  }
}

// Crashes are one finding when they end alike and say the same first, an
// assertion message say, whatever the line numbers and addresses in it.
TEST(JudgeDocument, TellsFaultsByHowTheyEndAndWhatTheySay) {
  auto signature = [](Answer answer) {
    return decode("a = 1", [&](std::string_view) { return answer; }).signature;
  };
  const std::string assertion = signature({134, "parser.h:120: Assertion `ok' failed.\nmore"});
  EXPECT_EQ(assertion, "exit status 134 | parser.h:N: Assertion `ok' failed.");
  EXPECT_EQ(signature({134, "parser.h:98: Assertion `ok' failed."}), assertion);
  EXPECT_NE(signature({134, "parser.h:98: Assertion `depth < 64' failed."}), assertion);
  EXPECT_NE(signature({139, "parser.h:98: Assertion `ok' failed."}), assertion);
  EXPECT_EQ(signature({139, "segfault at 0x7ffd1234 in thread 2"}),
            "exit status 139 | segfault at ADDR in thread N");
  // A Python traceback says what went wrong in its last line.
  EXPECT_EQ(signature({2,
                       "Traceback (most recent call last):\n  File \"x.py\", line 7\n"
                       "RecursionError: maximum recursion depth exceeded"}),
            "exit status 2 | RecursionError: maximum recursion depth exceeded");
}

TEST(JudgeDocument, SaysWhatTomlSays) {
  Verdict v = decode("a = 01", reference);
  EXPECT_FALSE(v.valid);
  EXPECT_NE(v.says.find("leading zeros"), std::string::npos) << v.says;
  v = decode("a = 1", reference);
  EXPECT_TRUE(v.valid);
  EXPECT_EQ(v.says, R"({"a":{"type":"integer","value":"1"}})");
}

// The judging is that of a corpus test: -int-as-float and the rule that a
// fraction of a second may be cut to milliseconds apply.
TEST(JudgeDocument, JudgesLikeACorpusTest) {
  Verdict v = decode(
      "a = 1",
      [](std::string_view) {
        return Answer{0, R"({"a": {"type": "float", "value": "1"}})"};
      },
      true);
  EXPECT_FALSE(v.finding) << v.record.Failure;
  v = decode("t = 07:32:00.123456789", [](std::string_view) {
    return Answer{0, R"({"t": {"type": "time-local", "value": "07:32:00.123"}})"};
  });
  EXPECT_FALSE(v.finding) << v.record.Failure;
}

// Where TOML leaves the answer open, a disagreement is no finding.
TEST(JudgeDocument, LeavesOpenQuestionsOpen) {
  const Answer accept{0, "{}"};
  const Answer reject{1, "no"};
  struct Case {
    const char* doc;
    Answer answer;
  };
  const Case cases[] = {
      {"a = 1e400", accept},                 // beyond the range of a float: an error or inf
      {"a = 1e-400", reject},                // below it: an error or 0
      {"a = 2016-12-31T23:59:60Z", reject},  // a leap second
      {"\xEF\xBB\xBF"
       "a = 1",
       reject},  // a byte-order mark
      {"a = \"\"\"x\r\ny\"\"\"\r\n", {0, R"({"a": {"type": "string", "value": "x\r\ny"}})"}},
      {"type = 'x'\nvalue = 'y'", accept},  // not expressible as a description
  };
  for (const Case& c : cases) {
    const Verdict v = decode(c.doc, [&](std::string_view) { return c.answer; });
    EXPECT_TRUE(v.finding) << c.doc;
    EXPECT_TRUE(v.undecided) << c.doc;
  }
  // A crash is a finding whatever the document.
  EXPECT_FALSE(decode("a = 1e400", [](std::string_view) { return Answer{134, ""}; }).undecided);
}

TEST(JudgeTree, SortsAnswersIntoKinds) {
  toml::Value tree = toml::Value::table();
  tree.members().emplace("a b", toml::Value::floating(1000.0));
  struct Case {
    Answer answer;
    bool finding;
    FindingKind kind;
  };
  const Case cases[] = {
      {{0, "\"a b\" = 1000.0\n"}, false, {}},
      {{0, "'a b' = 1e3\n"}, false, {}},
      {{0, "a b = 1000.0\n"}, true, FindingKind::WritesInvalid},
      {{0, "\"a b\" = 1000\n"}, true, FindingKind::WritesOtherValues},
      {{1, "cannot"}, true, FindingKind::Refuses},
      {{139, ""}, true, FindingKind::EncoderFault},
  };
  for (const Case& c : cases) {
    InProcessLibrary lib([&](std::string_view) { return c.answer; });
    const Verdict v = JudgeTree(lib, tree, JudgeSettings());
    EXPECT_EQ(v.finding, c.finding) << c.answer.text;
    if (c.finding) {
      EXPECT_EQ(v.kind, c.kind) << c.answer.text;
    }
  }
  InProcessLibrary lib([](std::string_view) { return Answer{0, "\"a b\" = 1000\n"}; });
  const Verdict v = JudgeTree(lib, tree, JudgeSettings());
  EXPECT_EQ(v.signature, "Values for key KEY differ:");
  EXPECT_EQ(v.valueType, "float");
  EXPECT_EQ(v.says, "\"a b\" = 1000.0\n");
}

}  // namespace
}  // namespace probekit::search
