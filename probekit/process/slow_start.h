#pragma once
// Time-outs that pile up early in a run mostly mean a program that starts
// slowly (Node, the JVM, Python on a loaded machine), not a program that
// hangs: every test then times out, and the retries with ten times the limit
// decide the run. The run says so once, with the time the program takes to
// answer a trivial document and what to do about it, and then runs the
// retries side by side instead of one at a time.

#include <cstddef>
#include <string>

#include "probekit/process/parser.h"
#include "probekit/text/duration.h"

namespace probekit {

// Time-outs have piled up once this many first runs have ended and at least
// a third of them timed out.
inline constexpr size_t kPileUpSample = 6;

// Counts the first runs of a run's tests; not thread-safe.
class PileUpWatch {
 public:
  // Notes a first run that has ended; true exactly once: at the run that
  // makes the time-outs pile up.
  bool Note(bool timedOut);
  bool PiledUp() const { return piledUp_; }
  size_t Runs() const { return runs_; }
  size_t TimeOuts() const { return timeOuts_; }

 private:
  size_t runs_ = 0;
  size_t timeOuts_ = 0;
  bool piledUp_ = false;
};

// How long a program takes to answer a trivial document (an empty document
// for a decoder, "{}" for an encoder), waiting at most ten times the limit.
struct TrivialAnswer {
  bool answered = false;  // within that time
  Duration took{0};
};
TrivialAnswer MeasureTrivialAnswer(const Parser& program, bool encoder, Duration limit);

// What the run says when time-outs pile up: what happened, how long the
// program takes, and a -worker or -timeout to try.
std::string SlowStartAdvice(const char* role, const Parser& program, const PileUpWatch& watch,
                            Duration limit, const TrivialAnswer& trivial);

// A time limit that leaves room for a program that takes `took` per test on
// a busy machine: three times as much, in whole seconds, and at least twice
// the limit.
Duration SuggestedTimeout(Duration took, Duration limit);

}  // namespace probekit
