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

  // A huge Timeout must not overflow the clock: saturate at the far future.
  Deadline now = Clock::now();
  Deadline deadline = Timeout > Deadline::max() - now ? Deadline::max() : now + Timeout;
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
  if (Clock::now() >= deadline) err = timeoutError(Timeout);
  if (err) {
    Failure = err.text();
    return false;
  }
  return true;
}

}  // namespace probekit
