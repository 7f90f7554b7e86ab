/*
 * Decides when early time-outs have piled up, measures how long the program takes to answer a
 * trivial document, and turns both into one line of advice. PileUpWatch counts the first runs, and
 * its Note returns true at most once. MeasureTrivialAnswer times a single run of the program.
 * SlowStartAdvice reads the watch's counts and that measurement, and proposes a limit from
 * SuggestedTimeout. The advice therefore needs the watch to have seen the runs and the measurement
 * to be taken first.
 */
#include "probekit/process/slow_start.h"

#include <algorithm>

#include "probekit/process/timeout_retry.h"

namespace probekit {

bool PileUpWatch::Note(bool timedOut) {
  ++runs_;
  if (timedOut) ++timeOuts_;
  // The test is skipped once it has fired, before six runs, or while time-outs are under a third.
  // With 2 of 6, 6 < 6 is false, so it fires. With 1 of 9, 3 < 9 holds, so it does not. The counts
  // keep growing after it fires.
  if (piledUp_ || runs_ < kPileUpSample || timeOuts_ * 3 < runs_) return false;
  piledUp_ = true;
  return true;
}

TrivialAnswer MeasureTrivialAnswer(const Parser& program, bool encoder, Duration limit) {
  const Duration wait = RetryLimit(limit);
  const Deadline start = Clock::now();
  const Deadline deadline = extendDeadline(start, wait);
  // A decoder gets an empty document and an encoder gets "{}", so either has something trivial to
  // answer.
  RunResult r = program.Run(deadline, encoder ? "{}" : "");
  TrivialAnswer out;
  const Deadline end = Clock::now();
  // A program run once per test: its start counts, which is what the advice
  // is about. A worker's start-up has an allowance of its own.
  out.took = program.Persistent() ? r.took : end - start - r.waited;
  // The answer counts only if it ended before the deadline, moved out by the run's grace and its
  // waiting time, and the run was not halted.
  out.answered = end < extendDeadline(extendDeadline(deadline, r.grace), r.waited) &&
                 r.halt == RunResult::Halt::None;
  return out;
}

Duration SuggestedTimeout(Duration took, Duration limit) {
  using std::chrono::seconds;
  // Took 2.1 s with a 1 s limit: max(6.3 s, 2 s), then rounded up to 7 s. Took 50 ms with a 100 ms
  // limit: 200 ms rounds up to 1 s.
  Duration want = std::max(took * 3, limit * 2);
  // Whole seconds, rounded up.
  auto whole = std::chrono::ceil<seconds>(want);
  return std::max<Duration>(whole, seconds(1));
}

namespace {

// "2.1s": a tenth of a second is precise enough for advice.
std::string roughly(Duration d) {
  using std::chrono::milliseconds;
  // The +50 rounds to the nearest tenth. 2140 ms gives 21, shown as "2.1s". 940 ms gives 9, under
  // 10, so it is shown as "940ms". 950 ms gives 10, shown as "1.0s".
  const auto tenths = (std::chrono::round<milliseconds>(d).count() + 50) / 100;
  if (tenths < 10) return std::to_string(std::chrono::round<milliseconds>(d).count()) + "ms";
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + "s";
}

}  // namespace

std::string SlowStartAdvice(const char* role, const Parser& program, const PileUpWatch& watch,
                            Duration limit, const TrivialAnswer& trivial) {
  std::string out = std::to_string(watch.TimeOuts()) + " of the first " +
                    std::to_string(watch.Runs()) + " tests timed out after " + durationText(limit) +
                    ": the " + role;
  const std::string timeout = "-timeout=" + durationText(SuggestedTimeout(trivial.took, limit));
  // There are three cases: no answer even with the longer wait, a fast answer that puts the blame
  // elsewhere, or a slow answer, where a one-shot program is pointed to -worker.
  if (!trivial.answered) {
    out += " did not answer an empty document within " + durationText(RetryLimit(limit)) +
           " either: it may hang";
  } else if (trivial.took < limit) {
    out += " answers an empty document in " + roughly(trivial.took) +
           ", so the time goes elsewhere: the tests may take it longer (try " + timeout +
           "), or the machine is busy (try a lower -parallel)";
  } else {
    out += " takes " + roughly(trivial.took) + " to answer an empty document";
    if (program.Persistent())
      out += "; give it more time with " + timeout;
    else
      out +=
          ". A program that starts slowly runs far faster as a worker (-worker, see "
          "\"specprobe help test\"); or give it more time with " +
          timeout;
  }
  return out +
         ". The tests that timed out run again at the end, side by side, with ten times the "
         "limit.";
}

}  // namespace probekit
