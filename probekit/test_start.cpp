// The start shared by every evaluation: read the input, run the program
// under a deadline.

#include "probekit/test.h"

namespace probekit {

namespace {

Duration extendDuration(Duration d, Duration by) {
  return d > Duration::max() - by ? Duration::max() : d + by;
}

// A worker that never answers its first request is most often no worker at
// all, or one whose answers stay in its output buffer.
Error firstRequestError(const char* role, Duration limit) {
  return Error(std::string("the ") + role + " did not answer its first request within " +
               durationText(limit) + "; it may not be a worker, or not flush its answers");
}

// A failure worded so that no one takes it for a fault of the library.
Error cannotRepresentError(const char* role) {
  return Error(std::string("the ") + role +
               " cannot represent a value of this test in its language (exit status " +
               std::to_string(kCannotRepresentExit) +
               "): a limit of the program around the library, not a fault of the library");
}

}  // namespace

bool Test::startRun(const Parser& parser, const FileTree& files) {
  ReadResult in = ReadInput(files);
  Input = in.text;
  if (in.err) {
    // A fault of the corpus, not of the program: nothing is run.
    Failure = "BUG IN TEST CASE: " + in.err.text();
    return false;
  }

  // A huge limit must not overflow the clock: saturate at the far future.
  Duration limit = Retried() ? RetryTimeout : Timeout;
  Deadline now = Clock::now();
  Deadline deadline = limit > Deadline::max() - now ? Deadline::max() : now + limit;
  RunResult r = parser.Run(deadline, Input);
  PID = r.pid;
  Output = std::move(r.output);
  OutputFromStderr = r.outputFromStderr;
  Stderr = std::move(r.stderrText);
  Elapsed = r.took;

  const char* role = Encoder() ? "encoder" : "decoder";
  if (r.halt == RunResult::Halt::CannotStart) {
    StopRun = cannotStartError(role, parser, r.err);
    Failure = StopRun.text();
    return false;
  }
  // Whatever the program did, a run that outlived its deadline is a timeout.
  // A worker that was just started had its start-up allowance on top, and a
  // start that waited for a process slot as long again.
  Error err = r.err;
  deadline = extendDeadline(extendDeadline(deadline, r.grace), r.waited);
  TimedOut = r.late || Clock::now() >= deadline;
  if (TimedOut || r.halt == RunResult::Halt::NoFirstAnswers) {
    err = r.firstRequest ? firstRequestError(role, extendDuration(Timeout, r.grace))
          : Retried()    ? timeoutAgainError(Timeout, RetryTimeout, RetryAlone)
                         : timeoutError(Timeout);
  }
  if (r.halt == RunResult::Halt::NoFirstAnswers) StopRun = err;
  if (!TimedOut && ExitedWith(err, kCannotRepresentExit)) {
    CannotRepresent = true;
    err = cannotRepresentError(role);
  }
  if (err) {
    Failure = err.text();
    return false;
  }
  return true;
}

}  // namespace probekit
