/*
 * Checks how a test record runs a valid or encoder case against a fake program and judges its
 * answer. FakeParser hands back one fixed RunResult per run while counting runs and keeping the
 * last input, so each test can confirm the program ran the expected number of times and was fed
 * the right text. corpus() builds an in-memory tree of input and expected pairs, including a
 * missing and a broken expected file of each kind. Table-driven cases compare the resulting
 * Failure text exactly or by its start; the other tests cover the TOML version used to read
 * encoder output, size and depth limits, what lands in Input and Want, failures before or at the
 * end of a run, and the key order of toJSON.
 */
#include <gtest/gtest.h>

#include "probekit/test.h"

namespace probekit {
namespace {

// The test record; inside a test body plain Test names the test fixture.
using Record = probekit::Test;

// Answers every run with a fixed result, as a program under test would.
class FakeParser : public Parser {
 public:
  // Every run reports pid 77, so the tests can confirm that a record carries the run's PID even
  // when it fails; a non-empty err becomes the run's error, an empty one means the run succeeded.
  explicit FakeParser(std::string output, bool fromStderr = false, std::string err = "") {
    result_.pid = 77;
    result_.output = std::move(output);
    result_.outputFromStderr = fromStderr;
    if (!err.empty()) result_.err = Error(std::move(err));
  }
  // Text on standard error beside the answer.
  FakeParser& warn(std::string text) {
    result_.stderrText = std::move(text);
    return *this;
  }
  std::vector<std::string> Cmd() const override { return {"fake"}; }
  // Run is const in the interface, which is why runs and lastInput are mutable. The deadline is
  // ignored here, so a timeout can only come from the record's own check after Run returns, as the
  // zero-timeout case in CommonStartFailures relies on.
  RunResult Run(Deadline, std::string_view input) const override {
    ++runs;
    lastInput = std::string(input);
    return result_;
  }
  mutable int runs = 0;
  mutable std::string lastInput;

 private:
  RunResult result_;
};

// The tagged description of "a = 1": the expected answer of valid/a and the input of encoder/a.
constexpr const char* kJSON = R"({"a": {"type": "integer", "value": "1"}})";

// Each base path has its .toml and .json file, except valid/nowant, which has no expected JSON.
// Each badwant has a broken expected file of its kind, and encoder/empty expects an empty TOML
// document.
FileTree corpus() {
  FileTree files;
  auto file = [&](const char* path, const char* text) { files.add(path, {false, text, 0644, 0}); };
  file("valid/a.toml", "a = 1\n");
  file("valid/a.json", kJSON);
  file("encoder/a.json", kJSON);
  file("encoder/a.toml", "a = 1\n");
  file("encoder/f.json", R"({"f": {"type": "float", "value": "1"}})");
  file("encoder/f.toml", "f = 1.0\n");
  file("encoder/empty.json", "{}");
  file("encoder/empty.toml", "");
  file("valid/nowant.toml", "a = 1\n");
  file("valid/badwant.toml", "a = 1\n");
  file("valid/badwant.json", "{\"a\": ");
  file("encoder/badwant.json", "{}");
  file("encoder/badwant.toml", "a = \n");
  file("invalid/x.toml", "a = \n");
  return files;
}

// Ten seconds is far beyond what the fake program takes, so only a test that sets its own timeout
// can time out. intAsFloat lets an encoder's integer pass for an expected float of the same value.
Record record(const char* path, bool intAsFloat = false) {
  Record t;
  t.Path = path;
  t.Timeout = std::chrono::seconds(10);
  t.IntAsFloat = intAsFloat;
  return t;
}

// The parser is held by value; because its counters are mutable, the loop can read runs through a
// const reference to confirm one run per case.
struct ValidCase {
  const char* name;
  const char* path;
  FakeParser parser;
  const char* failure;  // exact, or the start of it when prefixOnly
  bool prefixOnly = false;
  bool intAsFloat = false;
};

TEST(RunValid, Failures) {
  const ValidCase cases[] = {
      {"decoder answers", "valid/a", FakeParser(std::string(kJSON) + "\n"), ""},
      {"decoder prints nothing", "valid/a", FakeParser("\n"),
       "decode JSON output from parser:\n  parse error at line 2, column 1: syntax error while "
       "parsing value - unexpected end of input",
       true},
      {"decoder prints two values", "valid/a", FakeParser("{} {}\n"),
       "decode JSON output from parser:\n  ", true},
      {"decoder goes on after a NUL byte", "valid/a",
       FakeParser(std::string(kJSON) + std::string("\0junk\n", 6)),
       "decode JSON output from parser:\n  parse error at line 1, column 41: syntax error while "
       "parsing value - unexpected NUL byte; expected end of input"},
      {"decoder differs", "valid/a", FakeParser(R"({"a": {"type": "integer", "value": "2"}})"),
       "Values for key \"a\" don't match:\n  Expected:     1\n  Your decoder: 2"},
      {"decoder exits 1", "valid/a", FakeParser("bad key\nExit 1\n", true), "bad key\nExit 1\n"},
      {"decoder warns beside the right answer", "valid/a", FakeParser(kJSON).warn("careful\n"), ""},
      {"decoder warns and answers wrong", "valid/a",
       FakeParser(R"({"a": {"type": "integer", "value": "2"}})").warn("careful\n"),
       "Values for key \"a\" don't match:\n  Expected:     1\n  Your decoder: 2"},
      {"encoder warns beside the right answer", "encoder/a", FakeParser("a = 1\n").warn("note\n"),
       ""},
      {"empty output", "valid/a", FakeParser(""), "stdout is empty"},
      {"run error", "valid/a", FakeParser("", false, "exit status 2"), "exit status 2"},
      {"cannot represent", "valid/a", FakeParser("no year 0", true, "exit status 3"),
       "the decoder cannot represent a value of this test in its language (exit status 3): a "
       "limit of the program around the library, not a fault of the library"},
      {"missing expected json", "valid/nowant", FakeParser("{}\n"),
       "open valid/nowant.json: file does not exist"},
      {"expected json unreadable", "valid/badwant", FakeParser("{}\n"),
       "decode JSON file \"valid/badwant.json\":\n  parse error", true},
      {"encoder answers", "encoder/a", FakeParser("a = 1\n"), ""},
      {"encoder prints nothing, expected empty", "encoder/empty", FakeParser("\n"), ""},
      {"encoder prints nothing", "encoder/a", FakeParser("\n"),
       "Could not find key \"a\" in encoder output"},
      {"encoder output not TOML", "encoder/a", FakeParser("a = = 1\n"),
       "decode TOML from encoder:\n  ", true},
      {"expected toml unreadable", "encoder/badwant", FakeParser("\n"),
       "BUG IN TEST CASE: could not decode TOML file \"encoder/badwant.toml\":\n  ", true},
      // The program cannot tell 1 from 1.0: either is right.
      {"int as float: integer passes", "encoder/f", FakeParser("f = 1\n"), "", false, true},
      {"int as float: float passes", "encoder/f", FakeParser("f = 1.0\n"), "", false, true},
      {"int as float: other values fail", "encoder/f", FakeParser("f = 2\n"),
       "Values for key \"f\" differ:\n  Expected:     1 (float)\n  Your encoder: 2 (integer)",
       false, true},
      {"without int as float", "encoder/f", FakeParser("f = 1\n"),
       "Values for key \"f\" differ:\n  Expected:     1 (float)\n  Your encoder: 1 (integer)"},
  };
  const FileTree files = corpus();
  for (const ValidCase& c : cases) {
    // A fresh record per case, so no Failure, Want or Output carries over from an earlier case.
    Record r = record(c.path, c.intAsFloat).Run(c.parser, files);
    // For prefix cases the rest of the text comes from the JSON or TOML reader, so only its start
    // is fixed, and it must be followed by more text.
    if (c.prefixOnly) {
      EXPECT_EQ(r.Failure.substr(0, std::string(c.failure).size()), c.failure) << c.name;
      EXPECT_GT(r.Failure.size(), std::string(c.failure).size()) << c.name;
    } else {
      EXPECT_EQ(r.Failure, c.failure) << c.name;
    }
    // Every case ran the program exactly once, including the failing ones: each failure here
    // arises during or after the run, not from a check made before it.
    EXPECT_EQ(c.parser.runs, 1) << c.name;
    EXPECT_EQ(r.PID, 77) << c.name;
  }
}

TEST(RunValid, EncoderOutputIsReadByTheRunsVersion) {
  // The expected document is read as it always was; the answer must be a
  // document of the run's version: the escape "\x" exists only in 1.1.0.
  FileTree files = corpus();
  // The expected string has a plain final character; the outputs below spell that character with a
  // 1.1.0-only escape or with a unicode escape that 1.0.0 also knows.
  files.add("encoder/s.json", {false, R"({"s": {"type": "string", "value": "simple."}})", 0644, 0});
  files.add("encoder/s.toml", {false, "s = \"simple.\"\n", 0644, 0});
  struct {
    const char* path;
    const char* output;
    toml::Version version;
    bool passes;
  } cases[] = {
      {"encoder/s", "s = \"simple\\x2E\"\n", toml::Version::V1_0_0, false},
      {"encoder/s", "s = \"simple\\x2E\"\n", toml::Version::V1_1_0, true},
      {"encoder/s", "s = \"simple\\u002E\"\n", toml::Version::V1_0_0, true},
      {"encoder/a", "a = 1\n", toml::Version::V1_0_0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.output);
    Record t = record(c.path);
    // The version goes on the record, not on the parser: it chooses how the output is read, while
    // the expected file is read the same way in every case.
    t.TOMLVersion = c.version;
    FakeParser encoder(c.output);
    Record r = t.Run(encoder, files);
    if (c.passes) {
      EXPECT_EQ(r.Failure, "");
    } else {
      // rfind with start position 0 can only match at the very start, so this checks that Failure
      // begins with the prefix.
      EXPECT_EQ(r.Failure.rfind("decode TOML from encoder:\n  ", 0), 0u) << r.Failure;
    }
  }
}

TEST(RunValid, HugeTokenIsCutInTheMessage) {
  // The JSON reader quotes the token it stopped at; a number of 900 KiB must
  // not end up in the failure text whole.
  const FileTree files = corpus();
  // 900 << 10 is 921600 digits plus a newline, under the 1048576-byte limit, so the output passes
  // the size check and reaches the JSON reader, which reports a number overflow.
  FakeParser decoder(std::string(size_t{900} << 10, '7') + "\n");
  Record r = record("valid/a").Run(decoder, files);
  EXPECT_EQ(r.Failure.rfind("decode JSON output from parser:\n  number overflow", 0), 0u);
  // " more bytes)" is the marker that CutText appends when it shortens a text, as CheckDescription
  // also uses it.
  EXPECT_LT(r.Failure.size(), 500u);
  EXPECT_NE(r.Failure.find(" more bytes)"), std::string::npos) << r.Failure;
}

// Reserves the full size first, so the loop appends without regrowing the string.
std::string repeat(std::string_view s, size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (size_t i = 0; i < n; ++i) out += s;
  return out;
}

TEST(RunValid, AnswersTooBigToJudgeFailWithoutBeingParsed) {
  // Parsing these would take hundreds of megabytes per test: 22 million
  // empty objects in 63 MiB took 2.1 GiB.
  const std::string manyObjects = "[" + repeat("{},", 200000) + "{}]\n";
  // 5000 levels of arrays, over the 1000-level limit; manyObjects holds 200001 empty objects and
  // manyValues 110001 integers, both over the 100000-value limit.
  const std::string deepArrays = repeat("[", 5000) + repeat("]", 5000) + "\n";
  const std::string manyValues = "a = [" + repeat("1,", 110000) + "1]\n";
  struct {
    const char* path;
    std::string output;
    std::string failure;
  } cases[] = {
      {"valid/a", "\"" + std::string(size_t{1} << 20, 'x') + "\"\n",
       "output too large to judge: 1048579 bytes, limit 1048576"},
      {"valid/a", manyObjects, "output too large to judge: more than 100000 values"},
      {"valid/a", deepArrays, "output too deeply nested to judge: more than 1000 levels"},
      {"encoder/a", manyValues, "output too large to judge: more than 100000 values"},
      {"encoder/a", "a = " + deepArrays,
       "output too deeply nested to judge: more than 1000 levels"},
  };
  const FileTree files = corpus();
  for (const auto& c : cases) {
    Record r = record(c.path).Run(FakeParser(c.output), files);
    EXPECT_EQ(r.Failure, c.failure) << c.path;
    // A rejected output is still stored whole in the record, even though it is never parsed.
    EXPECT_EQ(r.Output.size(), c.output.size()) << "the record keeps the output";
  }
}

// Valid tests take TOML in and expect JSON; encoder tests take the JSON description in and expect
// TOML, so Input and Want swap between the two kinds.
TEST(RunValid, InputAndWantPerKind) {
  const FileTree files = corpus();
  FakeParser decoder(std::string(kJSON) + "\n");
  Record r = record("valid/a").Run(decoder, files);
  EXPECT_EQ(r.Input, "a = 1\n");
  EXPECT_EQ(r.Want, kJSON);
  EXPECT_EQ(decoder.lastInput, "a = 1\n");
  EXPECT_EQ(r.Output, std::string(kJSON) + "\n");

  FakeParser encoder("a = 1\n");
  r = record("encoder/a").Run(encoder, files);
  EXPECT_EQ(r.Input, kJSON);
  EXPECT_EQ(r.Want, "a = 1\n");
  EXPECT_EQ(encoder.lastInput, kJSON);
  EXPECT_FALSE(r.Failed());
  // A passing encoder test leaves Key empty.
  EXPECT_EQ(r.Key, "");

  // Invalid tests never read an expected file.
  FakeParser rejecting("nope\nExit 1\n", true);
  // An invalid test passes when the program rejects the document with its message on standard
  // error.
  r = record("invalid/x").Run(rejecting, files);
  EXPECT_FALSE(r.Failed());
  EXPECT_EQ(r.Want, "");
}

TEST(RunValid, WantIsKeptWhenTheProgramGivesNoAnswer) {
  // The report shows what was expected next to a rejection, a crash or an
  // empty answer, as it does next to a wrong one.
  const FileTree files = corpus();
  // The last case has no expected file, so Want stays empty and the failure is the rejection
  // itself, not the missing file.
  struct {
    const char* path;
    FakeParser parser;
    const char* want;
  } cases[] = {
      {"valid/a", FakeParser("bad key\nExit 1\n", true), kJSON},
      {"valid/a", FakeParser("", false, "signal: killed"), kJSON},
      {"valid/a", FakeParser(""), kJSON},
      {"encoder/a", FakeParser("cannot encode\nExit 1\n", true), "a = 1\n"},
      {"valid/nowant", FakeParser("bad key\nExit 1\n", true), ""},
  };
  for (const auto& c : cases) {
    Record r = record(c.path).Run(c.parser, files);
    EXPECT_TRUE(r.Failed()) << c.path;
    EXPECT_EQ(r.Want, c.want) << c.path << ": " << r.Failure;
  }
}

TEST(RunValid, CommonStartFailures) {
  const FileTree files = corpus();
  FakeParser parser("{}\n");
  // The input file is missing, so the record fails before any run: the program is never called,
  // PID stays 0, and the fault is put on the test case.
  Record r = record("valid/missing").Run(parser, files);
  EXPECT_EQ(r.Failure, "BUG IN TEST CASE: open valid/missing.toml: file does not exist");
  EXPECT_EQ(parser.runs, 0);
  EXPECT_EQ(r.PID, 0);

  // A deadline that has passed when the program returns is a timeout,
  // whatever the program answered.
  Record t = record("valid/a");
  // A zero timeout has already passed when the fake program returns.
  t.Timeout = Duration(0);
  FakeParser answering(std::string(kJSON) + "\n");
  r = t.Run(answering, files);
  // The expected text comes from the same timeoutError function, so the test does not depend on
  // its wording.
  EXPECT_EQ(r.Failure, timeoutError(Duration(0)).text());
  EXPECT_EQ(r.PID, 77);
  EXPECT_EQ(r.Want, kJSON);

  // A time limit beyond the clock's range is no limit, not an overflow.
  t.Timeout = Duration::max();
  r = t.Run(answering, files);
  EXPECT_FALSE(r.Failed()) << r.Failure;
}

TEST(ReadWant, ReadsAndStoresTheExpectedText) {
  const FileTree files = corpus();
  // ReadWantJSON keeps the text in Want even when that text fails to parse.
  Record t = record("valid/badwant");
  nlohmann::json j;
  Error err = t.ReadWantJSON(files, j);
  ASSERT_TRUE(err);
  EXPECT_EQ(t.Want, "{\"a\": ");

  t = record("valid/nowant");
  // When the file is missing, Want is left empty and the error is the file tree's own open error.
  err = t.ReadWantJSON(files, j);
  EXPECT_EQ(err.text(), "open valid/nowant.json: file does not exist");
  EXPECT_EQ(t.Want, "");

  // The expected document is read as it stands, also with -int-as-float.
  t = record("encoder/f", true);
  toml::Value v;
  ASSERT_FALSE(t.ReadWantTOML(files, v));
  EXPECT_EQ(t.Want, "f = 1.0\n");
  // The expected value stays a float even when integers may stand for floats: that leniency is
  // applied only when comparing.
  EXPECT_EQ(v.members().at("f").kind(), toml::Kind::Float);

  // ReadWant picks the .toml file for an encoder test, and err stays false on success.
  ReadResult r = record("encoder/a").ReadWant(files);
  EXPECT_EQ(r.file, "encoder/a.toml");
  EXPECT_EQ(r.text, "a = 1\n");
  EXPECT_FALSE(r.err);
}

TEST(ReadWantDeathTest, InvalidTestsHaveNoExpectedFile) {
  const FileTree files = corpus();
  // Calling ReadWant on an invalid test aborts the process after printing this message.
  EXPECT_DEATH(record("invalid/x").ReadWant(files),
               "kitprobe.Test.ReadWant: invalid tests do not have a 'correct' version");
}

TEST(ToJSON, KeysInOrder) {
  Record t = record("encoder/a");
  t.Failure = "f";
  t.PID = 12;
  t.OutputFromStderr = true;
  t.Elapsed = std::chrono::microseconds(2600);  // rounded to 3
  EXPECT_EQ(toJSON(t).dump(),
            R"({"path":"encoder/a","kind":"encoder","skipped":false,"failure":"f","key":"",)"
            R"("input":"","output":"","want":"","output_from_stderr":true,"pid":12,"time_ms":3})");

  // Standard error beside an answer follows the output, and a retry follows
  // the time, each only when there is one.
  t.Stderr = "careful\n";
  // Setting RetryTimeout is what makes Retried() true here, which adds the retried and
  // first_failure keys.
  t.RetryTimeout = std::chrono::seconds(10);
  t.FirstFailure = "timed out";
  EXPECT_EQ(toJSON(t).dump(),
            R"({"path":"encoder/a","kind":"encoder","skipped":false,"failure":"f","key":"",)"
            R"("input":"","output":"","stderr":"careful\n","want":"","output_from_stderr":true,)"
            R"("pid":12,"time_ms":3,"retried":true,"first_failure":"timed out"})");
}

}  // namespace
}  // namespace probekit
