// The start shared by every evaluation: read the input, run the program
// under a deadline.

#include "probekit/test.h"

namespace probekit {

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

  // Whatever the program did, a run that outlived its deadline is a timeout.
  // A worker that was just started had its start-up allowance on top.
  Error err = r.err;
  if (r.grace > Deadline::max() - deadline)
    deadline = Deadline::max();
  else
    deadline += r.grace;
  if (Clock::now() >= deadline) {
    TimedOut = true;
    err = Retried() ? timeoutAgainError(Timeout, RetryTimeout) : timeoutError(Timeout);
  }
  if (err) {
    Failure = err.text();
    return false;
  }
  return true;
}

}  // namespace probekit
