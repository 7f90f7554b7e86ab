/*
 * Unit tests for the Test record: its kind from the path prefix, input reading by kind, the
 * judging of invalid tests, timeouts and keyPath. Most tests replace the program with
 * CannedParser, which returns a fixed RunResult, counts its calls and keeps the input it got, and
 * read inputs from the in-memory corpus of fourTestCorpus. RealDecoderUnderTheTimeLimit runs
 * scripts under E2E_DIR through CommandParser instead.
 */
#include "probekit/test.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <utility>

namespace probekit {
namespace {

// Inside a test body, gtest's own Test class shadows the record.
using Record = ::probekit::Test;

// Answers every run with a fixed result, optionally after a delay.
class CannedParser : public Parser {
 public:
  explicit CannedParser(RunResult r, std::chrono::milliseconds delay = {})
      : result_(std::move(r)), delay_(delay) {}
  std::vector<std::string> Cmd() const override { return {"canned"}; }
  // The deadline is ignored: the record checks the clock against its own deadline after Run
  // returns, so the delay alone produces a timeout.
  RunResult Run(Deadline, std::string_view input) const override {
    ++calls;
    lastInput = std::string(input);
    std::this_thread::sleep_for(delay_);
    return result_;
  }
  // Mutable because Run is const.
  mutable std::atomic<int> calls{0};
  mutable std::string lastInput;

 private:
  RunResult result_;
  std::chrono::milliseconds delay_;
};

RunResult result(std::string output, bool fromStderr, std::string err = "") {
  RunResult r;
  // A fixed nonzero pid lets tests check that the record copies it; an empty err leaves no error
  // set.
  r.pid = 4242;
  r.output = std::move(output);
  r.outputFromStderr = fromStderr;
  if (!err.empty()) r.err = Error(err);
  return r;
}

// An answer (exit 0) with text on standard error beside it.
RunResult warned(std::string output, std::string stderrText) {
  RunResult r = result(std::move(output), false);
  r.stderrText = std::move(stderrText);
  return r;
}

FileTree fourTestCorpus() {
  FileTree files;
  // The only invalid test input in the corpus; invalidTest points at it.
  files.add("invalid/array/no-close.toml", {false, "a = [1\n", 0644, 0});
  files.add("encoder/x/y.json", {false, "{}", 0644, 0});
  files.add("encoder/x/y.toml", {false, "", 0644, 0});
  files.add("valid/x/y.toml", {false, "x = 1\n", 0644, 0});
  return files;
}

Record invalidTest() {
  Record t;
  t.Path = "invalid/array/no-close";
  t.Timeout = std::chrono::seconds(1);
  return t;
}

// "invali" has six bytes and "Invalid" differs in case, so both are valid, as is the empty path.
TEST(TestRecord, KindFollowsTheFirstSevenBytes) {
  struct {
    const char* path;
    testType type;
  } cases[] = {
      {"invalid/x", testType::typeInvalid},
      {"invalidx", testType::typeInvalid},
      {"encoder/x", testType::typeEncoder},
      {"valid/x", testType::typeValid},
      {"enc", testType::typeValid},
      {"invali", testType::typeValid},
      {"", testType::typeValid},
      {"Invalid/x", testType::typeValid},
  };
  for (const auto& c : cases) {
    Record t;
    t.Path = c.path;
    EXPECT_EQ(t.Type(), c.type) << c.path;
    EXPECT_EQ(t.Invalid(), c.type == testType::typeInvalid) << c.path;
    EXPECT_EQ(t.Encoder(), c.type == testType::typeEncoder) << c.path;
  }
}

TEST(TestRecord, FailedExactlyWhenFailureIsSet) {
  Record t;
  EXPECT_FALSE(t.Failed());
  t.Failure = "x";
  EXPECT_TRUE(t.Failed());
}

TEST(TestRecord, ReadInputPicksTheEndingByKind) {
  FileTree files = fourTestCorpus();
  Record t;
  t.Path = "encoder/x/y";
  ReadResult r = t.ReadInput(files);
  EXPECT_FALSE(r.err);
  EXPECT_EQ(r.file, "encoder/x/y.json");
  EXPECT_EQ(r.text, "{}");

  t.Path = "valid/x/y";
  r = t.ReadInput(files);
  EXPECT_EQ(r.file, "valid/x/y.toml");
  EXPECT_EQ(r.text, "x = 1\n");

  t.Path = "invalid/missing";
  r = t.ReadInput(files);
  EXPECT_EQ(r.file, "invalid/missing.toml");
  EXPECT_TRUE(r.err);
  EXPECT_EQ(r.text, "");
}

TEST(TestRecord, InvalidTestJudgedByTheExitProtocol) {
  const std::string noError = "Expected an error, but no error was reported.";
  struct {
    RunResult run;
    std::string failure;
  } cases[] = {
      {result("{\"a\": {}}\n", false), noError},
      {result("\n", false), noError},
      // A warning beside an answer is no rejection.
      {warned("{}\n", "DEBUG: starting\n"), noError},
      {warned("\n", "warning: odd\n"), noError},
      {result("Exit 1\n", true), ""},
      {result("line 1: bad\nExit 1\n", true), ""},
      {result("\n", false, "exit status 2"), "exit status 2"},
      {result("oops\n", true, "signal: segmentation fault"), "signal: segmentation fault"},
      // The program cannot represent a value of the test: a failure that
      // says so.
      {result("year 0\n", true, "exit status 3"),
       "the decoder cannot represent a value of this test in its language (exit status 3): a "
       "limit of the program around the library, not a fault of the library"},
  };
  FileTree files = fourTestCorpus();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.run.output);
    CannedParser parser(c.run);
    Record t = invalidTest().Run(parser, files);
    // Exit 1 with output from standard error returns from runInvalid with no Failure. A run error
    // such as exit status 2 becomes Failure through startRun. With the default TOML version 1.0.0
    // the U+FFFD path is skipped, so any answer on standard output means no error.
    EXPECT_EQ(t.Failure, c.failure);
    EXPECT_EQ(t.Input, "a = [1\n");
    EXPECT_EQ(parser.lastInput, "a = [1\n");
    EXPECT_EQ(t.Output, c.run.output);
    EXPECT_EQ(t.OutputFromStderr, c.run.outputFromStderr);
    EXPECT_EQ(t.Stderr, c.run.stderrText);
    EXPECT_EQ(t.PID, 4242);
    // None of these runs sets Want or Key.
    EXPECT_EQ(t.Want, "");
    EXPECT_EQ(t.Key, "");
  }
}

TEST(TestRecord, MissingInputRunsNothing) {
  CannedParser parser(result("Exit 1\n", true));
  Record t = invalidTest();
  t.Path = "invalid/100%-sure";
  t = t.Run(parser, fourTestCorpus());
  EXPECT_EQ(t.Failure, "BUG IN TEST CASE: open invalid/100%-sure.toml: file does not exist");
  // startRun returns before calling the parser when the input cannot be read, and ReadInput clears
  // the text, so PID and Input stay empty.
  EXPECT_EQ(parser.calls, 0);
  EXPECT_EQ(t.PID, 0);
  EXPECT_EQ(t.Input, "");
}

TEST(TestRecord, PassedDeadlineIsATimeoutWhateverTheRunSaid) {
  // The program answers correctly, but too late.
  CannedParser parser(result("Exit 1\n", true), std::chrono::milliseconds(80));
  Record t = invalidTest();
  t.Timeout = std::chrono::milliseconds(30);
  // The 80 ms sleep passes the 30 ms deadline, so TimedOut is set from the clock and the rejection
  // in the output no longer counts.
  t = t.Run(parser, fourTestCorpus());
  EXPECT_EQ(t.Failure,
            "command timed out after 30ms; increase -timeout if this isn't an infinite loop or "
            "pathological behaviour");
  EXPECT_EQ(t.PID, 4242);
  EXPECT_EQ(t.Input, "a = [1\n");
}

TEST(TestRecord, RealDecoderUnderTheTimeLimit) {
  FileTree files = fourTestCorpus();
  Record t = invalidTest();

  t.Timeout = std::chrono::milliseconds(100);
  Record slow = t.Run(CommandParser({std::string(E2E_DIR) + "/fake/hostile-hang.sh"}), files);
  // Only the prefix is checked, so the rest of the message does not matter; a started process
  // leaves a positive PID.
  EXPECT_EQ(slow.Failure.substr(0, 30), "command timed out after 100ms;");
  EXPECT_GT(slow.PID, 0);

  // A negative limit fails at once, without starting the program.
  t.Timeout = -std::chrono::seconds(1);
  Record negative = t.Run(CommandParser({std::string(E2E_DIR) + "/fake/hostile-hang.sh"}), files);
  EXPECT_EQ(negative.Failure.substr(0, 28), "command timed out after -1s;");
  EXPECT_EQ(negative.PID, 0);

  t.Timeout = std::chrono::seconds(5);
  Record rejected = t.Run(CommandParser({std::string(E2E_DIR) + "/fake/respond.sh", "",
                                         "line 1: unclosed array\\n", "1"}),
                          files);
  // An empty Failure means the reply ending in Exit 1 came as output from standard error, the only
  // answer runInvalid accepts as a rejection.
  EXPECT_EQ(rejected.Failure, "");
  EXPECT_EQ(rejected.Output, "line 1: unclosed array\nExit 1\n");
}

// Names are joined as they stand, with no quoting: a dot or space in a name stays, and an empty
// name leaves a trailing dot.
TEST(KeyPath, JoinsNamesAsTheyAre) {
  EXPECT_EQ(keyPath("", "a"), "a");
  EXPECT_EQ(keyPath("a", "b"), "a.b");
  EXPECT_EQ(keyPath("", "a.b"), "a.b");
  EXPECT_EQ(keyPath("a.b", "c d"), "a.b.c d");
  EXPECT_EQ(keyPath("a", ""), "a.");
}

}  // namespace
}  // namespace probekit
