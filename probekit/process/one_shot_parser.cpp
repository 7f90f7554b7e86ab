// Runs a program under test once: the input on its standard input, its
// standard output and standard error captured apart, its end bound to a
// deadline.
//
// Each run is one process in a process group of its own (subprocess.h). One
// poll loop per run writes the input, reads both outputs and watches the
// process (through a pidfd where the kernel has them); there is no thread per
// process and no busy waiting. SIGPIPE is blocked on the running thread while
// it writes (SigpipeBlock); the child starts with an empty mask and SIGPIPE at
// its default.

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <string>
#include <vector>

#include "probekit/process/memory_budget.h"
#include "probekit/process/parser.h"
#include "probekit/process/start_check.h"
#include "probekit/process/subprocess.h"
#include "probekit/text/quote.h"

namespace probekit {

using namespace subprocess;

namespace {

// How long the outputs may stay open after the program itself has exited
// (held by processes it started) before the run stops reading them.
constexpr auto kPipeGrace = std::chrono::milliseconds(200);
// Without pidfds the end of the process is checked this often.
constexpr auto kExitPoll = std::chrono::milliseconds(10);

}  // namespace

RunResult CommandParser::Run(Deadline deadline, std::string_view input) const {
  if (cmd_.empty()) return startFailure("exec: no command");
  const std::string& program = cmd_[0];
  if (Clock::now() >= deadline) {
    return startFailure("exec: " + quote(program) + ": deadline passed before the start");
  }

  const Deadline begin = Clock::now();
  Spawned child;
  if (StartFailure f = spawnProgram(cmd_, child)) {
    RunResult r = startFailure(f.err.text());
    if (f.machine) {
      r.halt = RunResult::Halt::CannotStart;
      r.err = Error(f.why);
    }
    return r;
  }
  // The time spent waiting for a process slot is not the program's.
  if (child.waited > Duration(0)) deadline = extendDeadline(deadline, child.waited);
  pid_t pid = child.pid;
  Fd& inWrite = child.in;
  Fd& outRead = child.out;
  Fd& errRead = child.err;

  SigpipeBlock sigpipe;
  Fd pidfd(openPidfd(pid));
  if (input.empty()) inWrite.reset();

  std::string out, err;
  size_t written = 0;
  bool exited = false, flooded = false, late = false;
  Error failure;
  Deadline graceEnd = Deadline::max();
  for (;;) {
    Deadline now = Clock::now();
    if (now >= deadline) {  // the caller reports the timeout
      late = true;
      break;
    }
    if (exited && (!outRead.open() && !errRead.open())) break;
    if (exited && now >= graceEnd) break;

    Deadline until = std::min(deadline, graceEnd);
    bool pollExit = !exited && !pidfd.open();
    auto wait = std::chrono::ceil<std::chrono::milliseconds>(until - now);
    if (pollExit) wait = std::min<std::chrono::milliseconds>(wait, kExitPoll);
    int timeoutMs = static_cast<int>(std::min<int64_t>(wait.count(), INT_MAX));

    pollfd fds[4];
    int n = 0;
    int inAt = -1, outAt = -1, errAt = -1, pidAt = -1;
    if (inWrite.open()) fds[inAt = n++] = {inWrite.get(), POLLOUT, 0};
    if (outRead.open()) fds[outAt = n++] = {outRead.get(), POLLIN, 0};
    if (errRead.open()) fds[errAt = n++] = {errRead.get(), POLLIN, 0};
    if (!exited && pidfd.open()) fds[pidAt = n++] = {pidfd.get(), POLLIN, 0};
    if (::poll(fds, static_cast<nfds_t>(n), timeoutMs) < 0) {
      if (errno == EINTR) continue;
      failure = Error("poll: " + errnoText(errno));
      break;
    }

    if (inAt >= 0 && fds[inAt].revents != 0) {
      // The program closed its standard input or exited: it has read what it
      // wanted.
      if (!writeSome(inWrite, input, written, sigpipe)) written = input.size();
      if (written == input.size()) inWrite.reset();
    }
    if (outAt >= 0 && fds[outAt].revents != 0 && !drain(outRead, out, flooded, outputLimit_))
      outRead.reset();
    if (errAt >= 0 && fds[errAt].revents != 0 && !drain(errRead, err, flooded, outputLimit_))
      errRead.reset();
    if (flooded) break;

    if ((pidAt >= 0 && fds[pidAt].revents != 0) || pollExit) {
      if (hasExited(pid)) {
        exited = true;
        graceEnd = Clock::now() + kPipeGrace;
        inWrite.reset();  // nobody is left to need the rest of the input
      }
    }
  }

  // Nothing the program started outlives its run.
  int status = endProgram(pid, exited, failure);

  RunResult r;
  r.pid = pid;
  r.waited = child.waited;
  r.took = std::chrono::duration_cast<Duration>(Clock::now() - begin) - child.waited;
  // What is kept of each stream of a program that was stopped (a flood, or a
  // run past its deadline): the start, as much as a record keeps.
  if (flooded || late) {
    out.resize(std::min(out.size(), kKeptText));
    out.shrink_to_fit();
    err.resize(std::min(err.size(), kKeptText));
    err.shrink_to_fit();
  }
  if (flooded) {
    r.err = Error("output of " + quote(program) + " exceeded " + sizeText(outputLimit_) +
                  "; the program was stopped");
  } else if (failure) {
    r.err = failure;
  } else {
    r.err = waitStatusError(status, err, r.stderrText);
  }

  setOutput(r, out, err);
  return r;
}

Error CommandParser::CheckStart() const {
  return cmd_.empty() ? Error("no command") : StartProblem(cmd_[0]);
}

// "cannot start the decoder \"./x\": no such file or directory". A command
// line is cut at white space only: quotes in it are taken literally, which
// is the likely reason when it holds one.
Error cannotStartError(std::string_view role, const Parser& p, const Error& why) {
  std::vector<std::string> cmd = p.Cmd();
  std::string text = "cannot start the " + std::string(role) + " " +
                     quote(cmd.empty() ? "" : cmd[0]) + ": " + why.text();
  bool quoted = std::any_of(cmd.begin(), cmd.end(), [](const std::string& word) {
    return word.find_first_of("'\"") != std::string::npos;
  });
  if (quoted)
    text += " (quotes in -" + std::string(role) +
            " are not interpreted: the command is split at white space; put a command that "
            "needs quoting in a small wrapper script)";
  return Error(text);
}

namespace {

constexpr const char* kTimeoutAdvice =
    "; increase -timeout if this isn't an infinite loop or pathological behaviour";

}  // namespace

Error timeoutError(Duration d) {
  return Error("command timed out after " + durationText(d) + kTimeoutAdvice);
}

Error timeoutAgainError(Duration first, Duration again, bool alone) {
  return Error("command timed out after " + durationText(first) + ", and again after " +
               durationText(again) + (alone ? " when run alone" : " when run again") +
               kTimeoutAdvice);
}

}  // namespace probekit
