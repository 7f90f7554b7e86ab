#include "probekit/search/judge.h"

#include <gtest/gtest.h>

#include "probekit/corpus/file_tree.h"
#include "probekit/search/in_process_library.h"
#include "probekit/search/random.h"
#include "probekit/search/search.h"
#include "probekit/search/tree.h"
#include "probekit/test.h"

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
  v = decode("a = 1", [](std::string_view) { return Answer{1, "no"}; });
  EXPECT_TRUE(v.valid);
  EXPECT_EQ(v.says, R"({"a":{"type":"integer","value":"1"}})");
  EXPECT_EQ(v.record.Want, v.says);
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
      {"a = 1e400", accept},   // beyond the range of a float: an error or inf
      {"a = -1e400", accept},  // with either sign
      {"a = +1_0e999", accept},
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

// An integer beyond 64 bits: TOML asks for it exactly or for an error, and
// 1.0.0 asks for 64 bits, so a decoder that holds more is not wrong under
// 1.1.0 and undecided under 1.0.0. One that rounds it is wrong under both.
TEST(JudgeDocument, IntegersBeyond64Bits) {
  const Answer exact{0, R"({"f": {"type": "integer", "value": "9999999999999999999"}})"};
  const Answer rounded{0, R"({"f": {"type": "integer", "value": "10000000000000000000"}})"};
  const Answer asFloat{0, R"({"f": {"type": "float", "value": "1e19"}})"};
  const Answer reject{1, "too large"};
  struct Case {
    const char* doc;
    toml::Version version;
    Answer answer;
    bool finding, undecided;
  };
  const Case cases[] = {
      {"f=9999999999999999999", V1_1_0, exact, false, false},
      {"f=9999999999999999999", V1_0_0, exact, true, true},
      {"f=9999999999999999999", V1_1_0, reject, false, false},
      {"f=9999999999999999999", V1_0_0, reject, false, false},
      {"f=9999999999999999999", V1_1_0, rounded, true, false},
      {"f=9999999999999999999", V1_0_0, rounded, true, false},
      {"f=9999999999999999999", V1_0_0, asFloat, true, false},
      {"f=0x8AC7230489E7FFFF", V1_1_0, exact, false, false},        // the same in hexadecimal
      {"f=0x8AC7230489E7FFFF", V1_1_0, {2, ""}, true, false},       // a crash
      {"f=9999999999999999999\ng=01", V1_1_0, exact, true, false},  // not the only fault
  };
  for (const Case& c : cases) {
    InProcessLibrary lib([&](std::string_view) { return c.answer; });
    JudgeSettings settings;
    settings.version = c.version;
    const Verdict v = JudgeDocument(lib, c.doc, settings);
    EXPECT_EQ(v.finding, c.finding) << c.doc << " / " << c.answer.text;
    EXPECT_EQ(v.undecided, c.undecided) << c.doc << " / " << c.answer.text;
  }
  // What a rounding decoder is shown: the integer as TOML has it.
  InProcessLibrary lib([&](std::string_view) { return rounded; });
  JudgeSettings settings;
  settings.version = V1_1_0;
  const Verdict v = JudgeDocument(lib, "f=9999999999999999999", settings);
  EXPECT_EQ(v.kind, FindingKind::OtherValues);
  EXPECT_EQ(v.says, R"({"f":{"type":"integer","value":"9999999999999999999"}})");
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

// The answers that the property test below gives: the right one, and right
// ones made wrong (or right in another form) in the ways that matter.
void changeOneValue(nlohmann::json& j, Random& rng) {
  if (j.is_array()) {
    if (!j.empty()) changeOneValue(j[rng.below(j.size())], rng);
    return;
  }
  if (!j.is_object() || j.empty()) return;
  if (j.size() == 2 && j.contains("type") && j.contains("value") && j["value"].is_string()) {
    const std::string type = j["type"].get<std::string>();
    if (type == "array") return changeOneValue(j["value"], rng);
    switch (rng.below(5)) {
      case 0:  // the other number type
        if (type == "integer" || type == "float")
          j["type"] = type == "integer" ? "float" : "integer";
        return;
      case 1:
        j["value"] = j["value"].get<std::string>() + ".0";
        return;
      case 2:
        j["value"] = "-0";
        return;
      case 3:
        j["value"] = "1e19";
        return;
      default:
        j["type"] = "string";
        return;
    }
  }
  auto it = j.begin();
  std::advance(it, rng.below(j.size()));
  if (rng.percent(10)) {
    j.erase(it);
    return;
  }
  changeOneValue(*it, rng);
}

Answer someAnswer(std::string_view doc, toml::Version version, Random& rng) {
  Answer right = ReferenceDecode(doc, version);
  switch (rng.below(8)) {
    case 0:
      return {1, "rejected"};
    case 1:
      return {0, "not JSON"};
    case 2:
      return {3, ""};
    case 3:
    case 4:
      return right;
    default: {
      if (right.exit != 0) return {0, "{}"};
      nlohmann::json j = nlohmann::json::parse(right.text);
      changeOneValue(j, rng);
      return {0, j.dump()};
    }
  }
}

// The settings of a search, and a test of the corpus, under the same flags.
JudgeSettings sameFlags(toml::Version version, bool intAsFloat) {
  JudgeSettings settings;
  settings.version = version;
  settings.intAsFloat = intAsFloat;
  return settings;
}
::probekit::Test corpusTest(std::string path, toml::Version version, bool intAsFloat) {
  ::probekit::Test t;
  t.Path = std::move(path);
  t.Timeout = std::chrono::seconds(10);
  t.IntAsFloat = intAsFloat;
  t.TOMLVersion = version;
  return t;
}

// The fuzz command judges an answer as the test command would judge the
// same answer to a test of the corpus with the same document, under the
// same flags, wherever TOML settles the answer.
TEST(JudgeDocument, AgreesWithTheTestCommand) {
  int compared = 0;
  for (toml::Version version : {V1_0_0, V1_1_0}) {
    const std::vector<std::string> corpus = CorpusDocuments(version == V1_0_0 ? "1.0.0" : "1.1.0");
    for (bool intAsFloat : {false, true}) {
      Syntax syntax;
      syntax.version = version;
      syntax.intAsFloat = intAsFloat;
      for (uint64_t i = 0; i < 300; ++i) {
        const std::string doc = MakeDocument(7, i, syntax, corpus);
        Random rng(DocumentSeed(11, i));
        const Answer answer = someAnswer(doc, version, rng);
        InProcessLibrary lib([&](std::string_view) { return answer; });
        const Verdict v = JudgeDocument(lib, doc, sameFlags(version, intAsFloat));
        if (v.undecided) continue;

        // The same document as a test of the corpus.
        const Answer reference = ReferenceDecode(doc, version);
        toml::Value wide;
        toml::ReadOptions options;
        options.wideIntegers = true;
        // The corpus holds no integer beyond 64 bits.
        if (reference.exit != 0 && !toml::read(doc, version, wide, options)) continue;
        const ::probekit::Test t =
            corpusTest(reference.exit == 0 ? "valid/x" : "invalid/x", version, intAsFloat);
        FileTree files;
        files.add(t.Path + ".toml", {false, doc, 0644, 0});
        if (reference.exit == 0) files.add(t.Path + ".json", {false, reference.text, 0644, 0});
        const ::probekit::Test r = t.Run(lib, files);
        // "Cannot represent" (exit 3) is the program's limit to both:
        // counted apart by one, a failure of its own kind by the other.
        EXPECT_EQ(v.cannotRepresent, r.CannotRepresent);
        if (v.cannotRepresent) continue;
        EXPECT_EQ(v.finding, r.Failed())
            << "document " << i << ":\n"
            << doc << "\nanswer: " << answer.text << "\nfuzz: " << v.record.Failure
            << "\ntest: " << r.Failure;
        ++compared;
      }
    }
  }
  EXPECT_GT(compared, 800);
}

// The same for an encoder and a value tree.
TEST(JudgeTree, AgreesWithTheTestCommand) {
  int compared = 0;
  for (toml::Version version : {V1_0_0, V1_1_0}) {
    for (bool intAsFloat : {false, true}) {
      Syntax syntax;
      syntax.version = version;
      syntax.intAsFloat = intAsFloat;
      for (uint64_t i = 0; i < 200; ++i) {
        const toml::Value tree = MakeTree(7, i, syntax);
        if (!Describable(tree)) continue;
        Random rng(DocumentSeed(13, i));
        // The right TOML, or the TOML of a description with one value changed.
        nlohmann::json description = toml::toDescription(tree);
        if (rng.percent(60)) changeOneValue(description, rng);
        const Answer answer = ReferenceEncode(description.dump(), version);
        InProcessLibrary lib([&](std::string_view) { return answer; });
        const Verdict v = JudgeTree(lib, tree, sameFlags(version, intAsFloat));
        if (v.undecided) continue;

        const ::probekit::Test t = corpusTest("encoder/x", version, intAsFloat);
        FileTree files;
        files.add("encoder/x.json", {false, DescriptionText(tree), 0644, 0});
        files.add("encoder/x.toml", {false, toml::write(tree, version), 0644, 0});
        const ::probekit::Test r = t.Run(lib, files);
        // "Cannot represent" (exit 3) is the program's limit to both:
        // counted apart by one, a failure of its own kind by the other.
        EXPECT_EQ(v.cannotRepresent, r.CannotRepresent);
        if (v.cannotRepresent) continue;
        EXPECT_EQ(v.finding, r.Failed())
            << "tree " << i << ": " << DescriptionText(tree) << "\nanswer: " << answer.text
            << "\nfuzz: " << v.record.Failure << "\ntest: " << r.Failure;
        ++compared;
      }
    }
  }
  EXPECT_GT(compared, 400);
}

}  // namespace
}  // namespace probekit::search
