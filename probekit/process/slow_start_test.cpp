/*
 * Checks the pile-up threshold, the suggested limit's arithmetic, what MeasureTrivialAnswer sends
 * and how long it waits, and each branch of the advice text. Sleeping stands in for a real
 * program: it sleeps instead of starting a process and records its input.
 */
#include "probekit/process/slow_start.h"

#include <gtest/gtest.h>

#include <thread>

namespace probekit {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// The first runs, 'T' for a time-out: where the watch says they piled up
// (1 for the first run), 0 for never.
size_t piledUpAt(const std::string& runs) {
  PileUpWatch watch;
  size_t at = 0;
  // Each run is noted in order. A true from Note is recorded as a 1-based position, and a second
  // true fails the test.
  for (size_t i = 0; i < runs.size(); ++i) {
    if (watch.Note(runs[i] == 'T')) {
      EXPECT_EQ(at, 0u) << runs << ": said twice";
      at = i + 1;
    }
  }
  return at;
}

TEST(PileUpWatch, AThirdOfTheFirstRunsOnceSixHaveEnded) {
  EXPECT_EQ(piledUpAt("TTTTTTTT"), 6u);         // every one: at the sixth
  EXPECT_EQ(piledUpAt("TTppppp"), 6u);          // two of six
  EXPECT_EQ(piledUpAt("Tpppppppp"), 0u);        // one of nine
  // At the thirteenth run 4 × 3 = 12 < 13 still holds. At the fourteenth run 5 × 3 = 15 ≥ 14, so
  // it fires there.
  EXPECT_EQ(piledUpAt("pppppppppTTTTT"), 14u);  // later: five of fourteen
  // Five time-outs out of five runs are still below kPileUpSample.
  EXPECT_EQ(piledUpAt("TTTTT"), 0u);            // too few to tell
}

TEST(SuggestedTimeout, ThreeTimesTheAnswerInWholeSeconds) {
  EXPECT_EQ(SuggestedTimeout(milliseconds(2100), seconds(1)), seconds(7));
  // 3 × 100 ms is less than twice the 1 s limit, so twice the limit wins.
  EXPECT_EQ(SuggestedTimeout(milliseconds(100), seconds(1)), seconds(2));  // twice the limit
  EXPECT_EQ(SuggestedTimeout(milliseconds(50), milliseconds(100)), seconds(1));
  // 3 × 4 s = 12 s is already whole, and it exceeds 600 ms.
  EXPECT_EQ(SuggestedTimeout(seconds(4), milliseconds(300)), seconds(12));
}

// A Parser whose Run only sleeps. It reports took as exactly the sleep, and Persistent chooses
// between the worker and one-shot wording. lastInput is mutable because Run is const.
class Sleeping : public Parser {
 public:
  Sleeping(milliseconds sleep, bool worker) : sleep_(sleep), worker_(worker) {}
  std::vector<std::string> Cmd() const override { return {"sleeping"}; }
  RunResult Run(Deadline, std::string_view input) const override {
    lastInput = std::string(input);
    std::this_thread::sleep_for(sleep_);
    RunResult r;
    r.pid = 1;
    r.output = "{}\n";
    r.took = sleep_;
    return r;
  }
  bool Persistent() const override { return worker_; }
  mutable std::string lastInput;

 private:
  milliseconds sleep_;
  bool worker_;
};

TEST(MeasureTrivialAnswer, AnEmptyDocumentOrAnEmptyTree) {
  Sleeping p(milliseconds(30), false);
  TrivialAnswer a = MeasureTrivialAnswer(p, false, seconds(10));
  EXPECT_TRUE(a.answered);
  EXPECT_GE(a.took, milliseconds(30));
  EXPECT_EQ(p.lastInput, "");
  MeasureTrivialAnswer(p, true, seconds(10));
  EXPECT_EQ(p.lastInput, "{}");
  // Ten times the limit, and no more.
  a = MeasureTrivialAnswer(p, false, milliseconds(1));
  EXPECT_FALSE(a.answered);
}

TEST(SlowStartAdvice, SaysHowLongAndWhatToDo) {
  PileUpWatch watch;
  // Runs 0 to 5 all time out except run 2, so the watch holds 5 of 6.
  for (int i = 0; i < 6; ++i) watch.Note(i != 2);
  const Sleeping oneShot(milliseconds(0), false), worker(milliseconds(0), true);
  const std::string tail =
      ". The tests that timed out run again at the end, side by side, with ten times the limit.";
  struct Case {
    const Parser& program;
    TrivialAnswer trivial;
    std::string advice;
  } cases[] = {
      {oneShot,
       {true, milliseconds(2140)},
       "5 of the first 6 tests timed out after 1s: the decoder takes 2.1s to answer an empty "
       "document. A program that starts slowly runs far faster as a worker (-worker, see "
       "\"specprobe help test\"); or give it more time with -timeout=7s" +
           tail},
      {worker,
       {true, milliseconds(1500)},
       "5 of the first 6 tests timed out after 1s: the decoder takes 1.5s to answer an empty "
       "document; give it more time with -timeout=5s" +
           tail},
      {oneShot,
       {true, milliseconds(120)},
       "5 of the first 6 tests timed out after 1s: the decoder answers an empty document in "
       "120ms, so the time goes elsewhere: the tests may take it longer (try -timeout=2s), or "
       "the machine is busy (try a lower -parallel)" +
           tail},
      {oneShot,
       {false, seconds(10)},
       "5 of the first 6 tests timed out after 1s: the decoder did not answer an empty document "
       "within 10s either: it may hang" +
           tail},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SlowStartAdvice("decoder", c.program, watch, seconds(1), c.trivial), c.advice);
}

}  // namespace
}  // namespace probekit
