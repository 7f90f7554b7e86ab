#pragma once
// The runner's handle on one program under test.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "probekit/error.h"
#include "probekit/process/memory_budget.h"
#include "probekit/process/run_clock.h"
#include "probekit/text/duration.h"

namespace probekit {

// Deadlines do not count the time in which the tester itself was stopped.
using Clock = RunClock;
using Deadline = Clock::time_point;

// d moved later by `by`, at most to the far future.
inline Deadline extendDeadline(Deadline d, Duration by) {
  return d > Deadline::max() - by ? Deadline::max() : d + by;
}

struct RunResult {
  int64_t pid = 0;  // 0 when no process was started
  // Exit 0: standard output. Exit 1: standard error and the "Exit 1" line.
  // Any other end: standard error if it holds anything, else standard output.
  std::string output;
  // True exactly when output is standard error: for a rejection (exit 1)
  // and for the other ends that wrote there; never for an answer (exit 0).
  bool outputFromStderr = false;
  // What an answering program (exit 0) wrote on standard error, trimmed,
  // with a line feed; empty otherwise. Shown in reports, never judged.
  std::string stderrText;
  Error err;  // absent for exit codes 0 and 1
  // Time granted beyond the deadline: a worker that was just started has an
  // allowance for its start-up. The run timed out only when it ended after
  // the deadline plus this (and plus waited).
  Duration grace{0};
  // How long the start waited for a process slot; the deadline moves by as
  // much, since the program was not running.
  Duration waited{0};
  // How long the program took for this test: from its start to its end, or
  // for a worker from the moment it took the request to its answer. Neither
  // a wait for a process slot nor a worker's start-up counts.
  Duration took{0};
  // The request was the first of a worker that was just started.
  bool firstRequest = false;
  // The answer came after the deadline (and grace): set where a result is
  // taken before it is judged (requests sent ahead to a worker), whose
  // deadline is not the judge's.
  bool late = false;
  // Why the run cannot go on, if it cannot. The program could not be
  // started for want of the machine's resources (pid is 0, the test did not
  // run; err says why), or the workers keep failing to answer their first
  // request (the test ran and timed out).
  enum class Halt { None, CannotStart, NoFirstAnswers };
  Halt halt = Halt::None;
};

class Parser {
 public:
  virtual ~Parser() = default;
  virtual std::vector<std::string> Cmd() const = 0;
  virtual RunResult Run(Deadline deadline, std::string_view input) const = 0;
  // Why the program cannot be started at all, found before a run; no error
  // when it may start.
  virtual Error CheckStart() const { return Error(); }

  // What a long-lived program (identified by the pid of a result) wrote on
  // standard error outside its answers since this was last asked; shown with
  // a failed test. Empty for programs run once per test.
  virtual std::string TakeStderr(int64_t pid) const {
    (void)pid;
    return {};
  }
  // True when the program is started once and serves many tests (a
  // worker): it stays running between calls, beside the programs of the
  // other kind.
  virtual bool Persistent() const { return false; }
  // Closes the input of whatever the parser keeps running between calls, so
  // that it may end on its own; Stop waits for it a while from then. Called
  // when a run has ended, for every parser before the first Stop.
  virtual void EndInput() const {}
  // Ends whatever the parser keeps running between calls. Called when a run
  // has ended; later calls of Run start afresh.
  virtual void Stop() const {}
};

using ParserPtr = std::shared_ptr<const Parser>;

// A program run once per call: input on stdin, stdout and stderr captured.
// Exit 0 answers (stdout is the answer), exit 1 rejects ("\nExit 1\n" is
// appended to stderr), any other end is an error. A program that prints more
// than outputLimit bytes to one stream is stopped (OutputLimit in memory_budget.h
// gives the limit for a number of programs running at once).
class CommandParser : public Parser {
 public:
  explicit CommandParser(std::vector<std::string> cmd, size_t outputLimit = OutputLimit(1))
      : cmd_(std::move(cmd)), outputLimit_(outputLimit) {}
  std::vector<std::string> Cmd() const override { return cmd_; }
  RunResult Run(Deadline deadline, std::string_view input) const override;
  Error CheckStart() const override;

 private:
  std::vector<std::string> cmd_;
  size_t outputLimit_;
};

// "command timed out after 1s; increase -timeout if this isn't an infinite
// loop or pathological behaviour"
Error timeoutError(Duration d);
// The same for a test that timed out after first and, run again (alone or
// beside other retries), after again: "command timed out after 1s, and
// again after 10s when run alone; ..."
Error timeoutAgainError(Duration first, Duration again, bool alone = true);

// The exit status with which a program says that it cannot represent a value
// of its input in its own language (Python's datetime has no year 0, a
// JavaScript number cannot tell 8e4 from 80000): a limit of the program
// around the library, not a fault of the library. A worker answers it as
// "exit": 3, with the reason in "stderr".
constexpr int kCannotRepresentExit = 3;

// Whether err is the error of a program that ended with exit status code,
// run once or as a worker's answer ("exit status 3"); false for a signal, a
// time-out or a worker that ended before it answered.
bool ExitedWith(const Error& err, int code);

// "cannot start the decoder \"./x\": no such file or directory"
Error cannotStartError(std::string_view role, const Parser& p, const Error& why);

}  // namespace probekit
