#include "probekit/runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>
#include <thread>

namespace probekit {
namespace {

// A program under test that answers without a process: rejects documents
// containing "bad", describes every other document as empty (and encodes the
// empty description as an empty document), and records how many runs overlap.
class CountingParser : public Parser {
 public:
  std::vector<std::string> Cmd() const override { return {"fake"}; }
  RunResult Run(Deadline, std::string_view input) const override {
    int now = ++running_;
    int seen = maxRunning_.load();
    while (now > seen && !maxRunning_.compare_exchange_weak(seen, now)) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    --running_;
    RunResult r;
    r.pid = 42;
    if (input.find("bad") != std::string_view::npos) {
      r.output = "bad key\nExit 1\n";
      r.outputFromStderr = true;
    } else if (input.find("huge") != std::string_view::npos) {
      r.output = std::string(3 << 20, 'x') + "\n";
    } else if (input == "{}") {
      r.output = "\n";  // an encoder given an empty description prints nothing
    } else {
      r.output = "{}\n";
    }
    return r;
  }
  mutable std::atomic<int> running_{0};
  mutable std::atomic<int> maxRunning_{0};
};

std::shared_ptr<FileTree> smallTree() {
  auto t = std::make_shared<FileTree>();
  for (const char* d : {".", "valid", "valid/a", "invalid", "invalid/a", "encoder", "encoder/a"})
    t->add(d, {true, "", 0755, 0});
  auto file = [&](const std::string& p, const std::string& s) { t->add(p, {false, s, 0644, 0}); };
  for (const char* top : {"valid", "encoder"}) {
    for (const char* n : {"/a/one", "/a/two", "/z"}) {
      file(std::string(top) + n + ".toml", "");
      file(std::string(top) + n + ".json", "{}");
    }
  }
  file("valid/a/notes.multi", "x = 1\n");
  file("invalid/a/bad-1.toml", "bad = \n");
  file("invalid/a/bad-2.toml", "bad = \n");
  file("invalid/a/accepted.toml", "ok = 1\n");
  return t;
}

Runner smallRunner(std::shared_ptr<FileTree> t) {
  Runner r;
  r.Files = t;
  r.Decoder = std::make_shared<CountingParser>();
  r.Version = "1.0.0";
  return NewRunner(r);
}

TEST(NewRunner, SettlesVersionNames) {
  struct Case {
    std::string in, out;
  } cases[] = {{"", "1.0.0"},      {"1.0", "1.0.0"}, {"latest", "1.0.0"}, {"1.1", "1.1.0"},
               {"1.1.0", "1.1.0"}, {"1.2", "1.2"},   {"Latest", "Latest"}};
  auto tree = smallTree();
  for (const auto& c : cases) {
    Runner r;
    r.Files = tree;
    r.Version = c.in;
    r.Parallel = 7;
    Runner n = NewRunner(r);
    EXPECT_EQ(n.Version, c.out) << c.in;
    EXPECT_EQ(n.Files, tree);
    EXPECT_EQ(n.Parallel, 7);
  }
}

TEST(RunnerList, UnknownVersionNamesTheSupportedOnes) {
  Runner r = smallRunner(smallTree());
  r.Version = "1.2";
  std::vector<std::string> names;
  EXPECT_EQ(r.List(names).text(),
            "probekit.Runner.Run: unknown version: \"1.2\" (supported: \"1.0.0\", \"1.1.0\")");
  Tests t;
  EXPECT_EQ(r.Run(t).text(),
            "probekit.Runner.Run: probekit.Runner.Run: unknown version: \"1.2\" (supported: "
            "\"1.0.0\", \"1.1.0\")");
}

TEST(RunnerList, ValidThenEncoderThenInvalidInWalkOrder) {
  Runner r = smallRunner(smallTree());
  std::vector<std::string> names;
  ASSERT_FALSE(r.List(names));
  EXPECT_EQ(names, (std::vector<std::string>{
                       "valid/a/one", "valid/a/two", "valid/z", "encoder/a/one", "encoder/a/two",
                       "encoder/z", "invalid/a/accepted", "invalid/a/bad-1", "invalid/a/bad-2"}));
}

TEST(RunnerList, MissingTopDirectoryIsNoError) {
  auto t = std::make_shared<FileTree>();
  t->add("valid", {true, "", 0755, 0});
  t->add("valid/x.toml", {false, "", 0644, 0});
  Runner r = smallRunner(t);
  std::vector<std::string> names;
  ASSERT_FALSE(r.List(names));
  EXPECT_EQ(names, std::vector<std::string>{"valid/x"});
}

TEST(RunnerRun, SelectsSkipsSortsAndCounts) {
  Runner r = smallRunner(smallTree());
  auto enc = std::make_shared<CountingParser>();
  r.Encoder = enc;
  r.RunTests = {"*/a/*"};
  r.SkipTests = {"valid/a/two"};
  r.Parallel = 3;
  Tests t;
  ASSERT_FALSE(r.Run(t));
  std::vector<std::string> paths;
  for (const auto& x : t.List) paths.push_back(x.Path);
  EXPECT_EQ(paths, (std::vector<std::string>{"valid/a/one", "valid/a/two", "encoder/a/one",
                                             "encoder/a/two", "invalid/a/accepted",
                                             "invalid/a/bad-1", "invalid/a/bad-2"}));
  EXPECT_EQ(t.Skipped, 2 + 1);  // valid/z and encoder/z dropped by -run, one -skip
  EXPECT_TRUE(t.List[1].Skipped);
  EXPECT_EQ(t.List[1].PID, 0);
  EXPECT_EQ(t.PassedValid, 1);
  EXPECT_EQ(t.PassedEncoder, 2);
  EXPECT_EQ(t.PassedInvalid, 2);
  EXPECT_EQ(t.FailedInvalid, 1);
  EXPECT_EQ(t.List[4].Failure, "Expected an error, but no error was reported.");
  EXPECT_LE(enc->maxRunning_.load(), 3);
}

TEST(RunnerRun, WithoutEncoderNoEncoderRecords) {
  Runner r = smallRunner(smallTree());
  Tests t;
  ASSERT_FALSE(r.Run(t));
  EXPECT_EQ(t.List.size(), 6u);
  EXPECT_EQ(t.PassedEncoder + t.FailedEncoder + t.Skipped, 0);
}

TEST(RunnerRun, SkipMustError) {
  Runner r = smallRunner(smallTree());
  r.RunTests = {"invalid/*"};
  r.SkipTests = {"invalid/a/accepted", "invalid/a/bad-1"};
  r.SkipMustError = true;
  Tests t;
  ASSERT_FALSE(r.Run(t));
  ASSERT_EQ(t.List.size(), 3u);
  // accepted fails as usual, so it is forgiven; bad-1 passes, so it fails.
  EXPECT_TRUE(t.List[0].Skipped);
  EXPECT_EQ(t.List[0].Failure, "");
  EXPECT_EQ(t.List[0].SkipReason,
            "a known failure, listed with -skip; it failed, as -skip-must-err expects");
  EXPECT_EQ(t.List[1].Failure, "Test skipped with -skip but didn't fail");
  EXPECT_EQ(t.FailedInvalid, 1);
  EXPECT_EQ(t.PassedInvalid, 1);
  EXPECT_EQ(t.Skipped, 6 + 1);

  // What a setting skips by itself is skipped, not demanded to fail: bad-1
  // passes and is not run.
  r.SkipTests = {"invalid/a/accepted"};
  r.ImpliedSkips = {{"invalid/a/bad-1", "left out by a setting"}};
  ASSERT_FALSE(r.Run(t));
  ASSERT_EQ(t.List.size(), 3u);
  EXPECT_TRUE(t.List[1].Skipped);
  EXPECT_EQ(t.List[1].SkipReason, "left out by a setting");
  EXPECT_EQ(t.List[1].PID, 0);
  EXPECT_EQ(t.FailedInvalid, 0);
  EXPECT_EQ(t.Skipped, 6 + 2);
}

TEST(RunnerRun, ExpectedErrors) {
  Runner r = smallRunner(smallTree());
  r.RunTests = {"invalid/*"};
  r.Errors = std::map<std::string, std::string>{
      {"a/bad-1", "bad key"},                 // found
      {"invalid/a/bad-2.toml", "duplicate"},  // not found in the output
      {"a/accepted", "anything"},             // the test already failed: its own failure stays
  };
  Tests t;
  ASSERT_FALSE(r.Run(t));
  ASSERT_EQ(t.List.size(), 3u);
  EXPECT_EQ(t.List[0].Failure, "Expected an error, but no error was reported.");
  EXPECT_EQ(t.List[1].Failure, "");
  EXPECT_EQ(t.List[2].Failure, "\"bad key\\nExit 1\\n\" does not contain \"duplicate\"");
}

TEST(RunnerRun, LeftoverExpectedErrors) {
  // Keys that name no test of the version stop the run before it starts.
  Runner r = smallRunner(smallTree());
  r.Errors = std::map<std::string, std::string>{
      {"a/bad-1", "bad key"},
      {"valid/x", "never"},  // becomes invalid/valid/x
      {"./a/../nope", "never"},
  };
  Tests t;
  Error err = r.Run(t);
  EXPECT_EQ(err.text(), "errors didn't match anything: [\"invalid/nope\" \"invalid/valid/x\"]");
  EXPECT_FALSE(t.Ran);
  EXPECT_TRUE(t.List.empty());

  // A key of a test that the selection leaves out is left over after the
  // run, and the results come with the error.
  r = smallRunner(smallTree());
  r.RunTests = {"invalid/a/bad-*"};
  r.Errors = std::map<std::string, std::string>{{"a/bad-1", "bad key"}, {"a/accepted", "x"}};
  err = r.Run(t);
  EXPECT_EQ(err.text(), "errors didn't match anything: [\"invalid/a/accepted\"]");
  EXPECT_TRUE(t.Ran);
  EXPECT_EQ(t.List.size(), 2u);
  EXPECT_EQ(t.PassedInvalid, 2);
}

TEST(RunnerRun, TwoExpectedErrorsForOneTest) {
  // One of the texts would be dropped: the run does not start.
  Runner r = smallRunner(smallTree());
  r.Errors =
      std::map<std::string, std::string>{{"a/bad-1", "one"}, {"invalid/a/bad-1.toml", "two"}};
  Tests t;
  Error err = r.Run(t);
  EXPECT_EQ(err.text(),
            "errors name the test \"invalid/a/bad-1\" twice: \"a/bad-1\" and "
            "\"invalid/a/bad-1.toml\"");
  EXPECT_FALSE(t.Ran);
}

TEST(RunnerRun, EmptyRunPatternSelectsNothing) {
  Runner r = smallRunner(smallTree());
  r.RunTests = {""};
  Tests t;
  ASSERT_FALSE(r.Run(t));
  EXPECT_TRUE(t.List.empty());
  EXPECT_EQ(t.Skipped, 9);
}

}  // namespace
}  // namespace probekit

namespace probekit {
namespace {

TEST(RunnerRun, RecordsKeepTheStartOfAHugeOutput) {
  auto t = smallTree();
  t->add("invalid/a/huge.toml", {false, "huge = \n", 0644, 0});
  Runner r = smallRunner(t);
  r.RunTests = {"invalid/a/huge"};
  Tests out;
  ASSERT_FALSE(r.Run(out));
  ASSERT_EQ(out.List.size(), 1u);
  const std::string& kept = out.List[0].Output;
  EXPECT_EQ(kept.substr(0, 4), "xxxx");
  EXPECT_LT(kept.size(), kKeptText + 100);
  const std::string note =
      "\n... (" + std::to_string((size_t{3} << 20) + 1 - kKeptText) + " more bytes not kept)\n";
  EXPECT_EQ(kept.substr(kept.size() - note.size()), note);
}

}  // namespace
}  // namespace probekit

namespace probekit {
namespace {

// Answers like CountingParser until its nth run, which says the run cannot go
// on: a program that could not be started (no pid), or a worker that timed
// out on its first request (it ran).
class HaltingParser : public CountingParser {
 public:
  HaltingParser(int nth, RunResult::Halt halt) : nth_(nth), halt_(halt) {}
  RunResult Run(Deadline d, std::string_view input) const override {
    if (++runs_ != nth_) return CountingParser::Run(d, input);
    RunResult r;
    r.output = "\n";
    r.halt = halt_;
    if (halt_ == RunResult::Halt::CannotStart) {
      r.err = Error("resource temporarily unavailable");
    } else {
      r.pid = 43;
      r.firstRequest = true;
      r.grace = std::chrono::seconds(10);
      r.err = Error("the worker did not answer in time");
    }
    return r;
  }
  bool Persistent() const override { return true; }

 private:
  int nth_;
  RunResult::Halt halt_;
  mutable std::atomic<int> runs_{0};
};

// The run stops at the test that says so; the results so far come back with
// the reason, and the tests that did not run are not held against the
// program.
TEST(RunnerRun, StopsWithTheResultsSoFar) {
  struct Case {
    RunResult::Halt halt;
    std::string error;
    size_t filed;
  } cases[] = {
      {RunResult::Halt::CannotStart,
       "cannot start the decoder \"fake\": resource temporarily unavailable", 2},
      {RunResult::Halt::NoFirstAnswers,
       "the decoder did not answer its first request within 11s; it may not be a worker, or not "
       "flush its answers",
       3},
  };
  for (const auto& c : cases) {
    Runner r = smallRunner(smallTree());
    r.Decoder = std::make_shared<HaltingParser>(3, c.halt);
    r.Parallel = 1;
    Tests t;
    Error err = r.Run(t);
    EXPECT_EQ(err.text(), c.error);
    EXPECT_TRUE(t.Ran);
    EXPECT_TRUE(t.Stopped);
    ASSERT_EQ(t.List.size(), c.filed);
    EXPECT_EQ(t.PassedValid, 2);
    EXPECT_EQ(t.FailedValid, static_cast<int64_t>(c.filed) - 2);
    EXPECT_EQ(t.List.back().Failure, c.filed == 3 ? c.error : "");
  }
}

TEST(RunnerRun, ProgramsPerSlotCountsIdleWorkers) {
  struct Case {
    bool decoderWorker, encoderWorker, encoder;
    std::vector<std::string> run;
    int want;
  } cases[] = {
      {false, false, true, {}, 1},
      {true, false, false, {}, 1},
      {true, false, true, {}, 2},
      {false, true, true, {}, 2},
      {true, true, true, {}, 2},
      {true, true, true, {"valid/*", "invalid/*"}, 1},  // no encoder test
      {true, true, true, {"encoder/*"}, 1},             // no decoder test
  };
  for (const auto& c : cases) {
    Runner r = smallRunner(smallTree());
    auto parser = [](bool worker) -> ParserPtr {
      if (worker) return std::make_shared<HaltingParser>(0, RunResult::Halt::None);
      return std::make_shared<CountingParser>();
    };
    r.Decoder = parser(c.decoderWorker);
    if (c.encoder) r.Encoder = parser(c.encoderWorker);
    r.RunTests = c.run;
    EXPECT_EQ(r.ProgramsPerSlot(), c.want)
        << c.decoderWorker << c.encoderWorker << c.encoder << c.run.size();
  }
}

// A program that hangs (runs until its deadline) on documents holding
// "hang", and on those holding "once" the first time only; a second run of
// "once bad" rejects the document. It logs every call: whether it was a
// retry (a limit of more than 100ms) and how many calls ran at once.
class HangingParser : public Parser {
 public:
  std::vector<std::string> Cmd() const override { return {"hanging"}; }
  RunResult Run(Deadline deadline, std::string_view input) const override {
    std::string doc(input);
    bool hang = false;
    {
      std::lock_guard<std::mutex> lock(mu_);
      int now = ++running_;
      log_.push_back({deadline - Clock::now() > std::chrono::milliseconds(100), now});
      hang = doc.find("hang") != std::string::npos ||
             (doc.find("once") != std::string::npos && seen_.insert(doc).second);
    }
    if (hang) std::this_thread::sleep_until(deadline);
    RunResult r;
    r.pid = 7;
    if (hang) {
      r.output = "\n";
    } else if (doc == "once bad") {
      r.output = "bad key\nExit 1\n";
      r.outputFromStderr = true;
    } else {
      r.output = "{}\n";
    }
    std::lock_guard<std::mutex> lock(mu_);
    --running_;
    return r;
  }
  struct Call {
    bool retry;
    int running;
  };
  mutable std::mutex mu_;
  mutable std::vector<Call> log_;

 private:
  mutable int running_ = 0;
  mutable std::set<std::string> seen_;
};

TEST(RunnerRun, TimedOutTestsRunAgainAloneWithTenTimesTheLimit) {
  auto tree = smallTree();
  tree->add("valid/r", {true, "", 0755, 0});
  auto test = [&](const std::string& name, const std::string& input) {
    tree->add("valid/r/" + name + ".toml", {false, input, 0644, 0});
    tree->add("valid/r/" + name + ".json", {false, "{}", 0644, 0});
  };
  test("a-once-1", "once 1");
  test("a-once-2", "once 2");
  test("a-once-3", "once bad");
  for (int i = 1; i <= 5; ++i) test("hang-" + std::to_string(i), "hang");
  test("quick", "");
  // Time-outs that do not pile up: most tests answer at once.
  for (int i = 10; i < 26; ++i) test("0-quick-" + std::to_string(i), "");

  Runner r = smallRunner(tree);
  auto parser = std::make_shared<HangingParser>();
  r.Decoder = parser;
  r.RunTests = {"valid/r/*"};
  r.SkipTests = {"valid/r/hang-5"};
  r.SkipMustError = true;
  r.Timeout = std::chrono::milliseconds(30);
  r.Parallel = 4;
  int notices = 0;
  r.Notice = [&](const std::string&) { ++notices; };
  Tests t;
  ASSERT_FALSE(r.Run(t));
  ASSERT_EQ(t.List.size(), 25u);
  EXPECT_EQ(notices, 0);
  EXPECT_FALSE(t.RetriesSideBySide);
  auto byName = [&](const std::string& name) -> const probekit::Test& {
    for (const probekit::Test& x : t.List)
      if (x.Path == "valid/r/" + name) return x;
    ADD_FAILURE() << name;
    return t.List[0];
  };
  const std::string first =
      "command timed out after 30ms; increase -timeout if this isn't an "
      "infinite loop or pathological behaviour";

  // Passed when run again: retried, the first failure kept.
  for (const char* name : {"a-once-1", "a-once-2"}) {
    const probekit::Test& x = byName(name);
    EXPECT_FALSE(x.Failed()) << name << ": " << x.Failure;
    EXPECT_TRUE(x.Retried()) << name;
    EXPECT_EQ(x.FirstFailure, first) << name;
  }
  // Failed otherwise on the second run: that failure counts, as it stands.
  EXPECT_EQ(byName("a-once-3").Failure, "bad key\nExit 1\n");
  EXPECT_TRUE(byName("a-once-3").Retried());
  // Timed out again: three in a row stop the retries.
  for (const char* name : {"hang-1", "hang-2", "hang-3"}) {
    const probekit::Test& x = byName(name);
    EXPECT_TRUE(x.Retried() && x.TimedOut) << name;
    EXPECT_EQ(x.Failure,
              "command timed out after 30ms, and again after 300ms when run alone; increase "
              "-timeout if this isn't an infinite loop or pathological behaviour")
        << name;
  }
  EXPECT_FALSE(byName("hang-4").Retried());
  EXPECT_EQ(byName("hang-4").Failure, first);
  EXPECT_EQ(t.NotRetried, 1);
  EXPECT_EQ(t.PassedOnRetry, 2);
  // A test that must fail has failed by timing out: not run again.
  EXPECT_TRUE(byName("hang-5").Skipped);
  EXPECT_FALSE(byName("quick").Retried());
  EXPECT_EQ(t.PassedValid, 3 + 16);
  EXPECT_EQ(t.FailedValid, 5);

  // Every retry came after every first run, with no other call running.
  std::lock_guard<std::mutex> lock(parser->mu_);
  const auto& log = parser->log_;
  auto firstRetry = std::find_if(log.begin(), log.end(), [](const auto& c) { return c.retry; });
  EXPECT_EQ(std::count_if(firstRetry, log.end(), [](const auto& c) { return c.retry; }), 6);
  for (auto c = firstRetry; c != log.end(); ++c) {
    EXPECT_TRUE(c->retry);
    EXPECT_EQ(c->running, 1);
  }
}

// When most tests time out, the program is slow rather than the machine:
// the run says so once, with advice, and runs the retries side by side, as
// many at once as the first runs.
TEST(RunnerRun, TimeOutsThatPileUpAreSaidAndRunAgainSideBySide) {
  auto tree = smallTree();
  tree->add("valid/r", {true, "", 0755, 0});
  for (int i = 10; i < 22; ++i) {
    tree->add("valid/r/once-" + std::to_string(i) + ".toml",
              {false, "once " + std::to_string(i), 0644, 0});
    tree->add("valid/r/once-" + std::to_string(i) + ".json", {false, "{}", 0644, 0});
  }
  Runner r = smallRunner(tree);
  auto parser = std::make_shared<HangingParser>();
  r.Decoder = parser;
  r.RunTests = {"valid/r/*"};
  r.Timeout = std::chrono::milliseconds(30);
  r.Parallel = 4;
  std::vector<std::string> notices;
  r.Notice = [&](const std::string& advice) { notices.push_back(advice); };
  Tests t;
  ASSERT_FALSE(r.Run(t));
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_TRUE(
      notices[0].starts_with("6 of the first 6 tests timed out after 30ms: the decoder "
                             "answers an empty document in "))
      << notices[0];
  EXPECT_TRUE(t.RetriesSideBySide);
  EXPECT_EQ(t.PassedValid, 12);
  EXPECT_EQ(t.PassedOnRetry, 12);

  // The retries ran side by side, still with ten times the limit.
  std::lock_guard<std::mutex> lock(parser->mu_);
  int mostAtOnce = 0;
  for (const auto& c : parser->log_)
    if (c.retry) mostAtOnce = std::max(mostAtOnce, c.running);
  EXPECT_GT(mostAtOnce, 1);
}

TEST(RunnerRun, RetriesSideBySideSayNotAlone) {
  auto tree = smallTree();
  tree->add("valid/r", {true, "", 0755, 0});
  for (int i = 10; i < 18; ++i) {
    tree->add("valid/r/hang-" + std::to_string(i) + ".toml", {false, "hang", 0644, 0});
    tree->add("valid/r/hang-" + std::to_string(i) + ".json", {false, "{}", 0644, 0});
  }
  Runner r = smallRunner(tree);
  r.Decoder = std::make_shared<HangingParser>();
  r.RunTests = {"valid/r/*"};
  r.Timeout = std::chrono::milliseconds(20);
  r.Parallel = 2;
  Tests t;
  ASSERT_FALSE(r.Run(t));
  EXPECT_TRUE(t.RetriesSideBySide);
  EXPECT_EQ(t.FailedValid, 8);
  EXPECT_EQ(t.List[0].Failure,
            "command timed out after 20ms, and again after 200ms when run again; increase "
            "-timeout if this isn't an infinite loop or pathological behaviour");
}

}  // namespace
}  // namespace probekit
