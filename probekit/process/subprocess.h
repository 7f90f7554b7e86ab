#pragma once
// The POSIX pieces shared by the two ways of running a program under test:
// once per test (one_shot_parser.cpp) and as a long-lived worker
// (worker_parser.cpp). Internal to probekit.

#include <signal.h>
#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "probekit/error.h"
#include "probekit/process/parser.h"

namespace probekit::subprocess {

// "16 MiB", "512 KiB".
std::string sizeText(size_t bytes);

// "segmentation fault": the signal's description in lower case.
std::string signalText(int sig);

class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }

  int get() const { return fd_; }
  bool open() const { return fd_ >= 0; }
  void reset(int fd = -1);

 private:
  int fd_ = -1;
};

void setNonBlocking(int fd);

// Blocks SIGPIPE on this thread for its lifetime. A program may exit or close
// its standard input before reading all of it, which is normal; writing to
// such a pipe raises SIGPIPE, which would kill the tester. Instead of changing
// the disposition for the whole process, the signal is blocked on the running
// thread while it writes, and a SIGPIPE raised by our own write (call
// raised()) is taken off the thread before the mask is put back.
class SigpipeBlock {
 public:
  SigpipeBlock();
  ~SigpipeBlock();
  SigpipeBlock(const SigpipeBlock&) = delete;
  SigpipeBlock& operator=(const SigpipeBlock&) = delete;
  void raised() { raised_ = true; }

 private:
  sigset_t pipe_, old_;
  bool pendingBefore_ = false;
  bool raised_ = false;
};

// Writes what the pipe takes of data from written on, without blocking, and
// advances written. False when nobody reads any more (the program closed its
// standard input or ended); a SIGPIPE of that write is marked on sigpipe.
bool writeSome(const Fd& fd, std::string_view data, size_t& written, SigpipeBlock& sigpipe);

// A started program: its pid (also its process group id) and our ends of its
// three standard streams, close-on-exec and non-blocking.
struct Spawned {
  pid_t pid = 0;
  Fd in, out, err;
  // How long the start waited for a process slot: not the program's time.
  Duration waited{0};
};

// Why a program could not be started.
struct StartFailure {
  Error err;        // "exec: \"x\": executable file not found in $PATH"
  std::string why;  // the reason alone: "executable file not found in $PATH"
  // For want of the machine's resources (process slots, memory, open
  // files), not through a fault of the program: no test is to blame.
  bool machine = false;
  explicit operator bool() const { return static_cast<bool>(err); }
};

// How long a start waits, all told, for a process slot when fork finds none
// (another job of the user may fill the process limit for a moment).
inline constexpr int kStartRetrySeconds = 5;

// Starts cmd (element 0 looked up on PATH) in a process group of its own,
// with an empty signal mask and SIGPIPE at its default, registered as a
// running program. A start that finds no process slot (EAGAIN) is tried
// again with a growing pause for up to kStartRetrySeconds. The error texts
// are those of a command that cannot be started ("exec: \"x\": executable
// file not found in $PATH").
StartFailure spawnProgram(const std::vector<std::string>& cmd, Spawned& out);

// True once the child has ended; it stays a zombie (not reaped) so that its
// pid and process group cannot be taken by another process meanwhile.
bool hasExited(pid_t pid);

// A pidfd for the child, or -1 where the kernel has none.
int openPidfd(pid_t pid);

// Kills the program's process group (the program too, unless it has exited),
// forgets it as a running program and reaps it. Returns the wait status, or
// sets failure when the wait failed.
int endProgram(pid_t pid, bool exited, Error& failure);

// Reads what is there without blocking, at most up to limit bytes in buf
// (flooded is set when more came): a program that prints without end must
// not exhaust the tester's memory. False at the end of the stream.
bool drain(const Fd& fd, std::string& buf, bool& flooded, size_t limit);

// The text without ASCII and Unicode white space at both ends.
std::string_view trimSpace(std::string_view s);

// The exit protocol for an exit code: 0 answers (standard output is what is
// judged; what came on standard error moves to stderrText, trimmed with a
// line feed, and err is emptied), 1 rejects (the exit line is appended to the
// standard-error text, "bad key\nExit 1\n"), any other code is the error
// "exit status N".
Error exitCodeError(int code, std::string& err, std::string& stderrText);

// The exit protocol for a wait status: an exit code as exitCodeError, a
// signal as "signal: segmentation fault" (with " (core dumped)").
Error waitStatusError(int status, std::string& err, std::string& stderrText);

// What the runner judges: standard error when it holds anything (the exit
// line of a rejection included), else standard output; trimmed, with one
// line feed.
// Trimmed in place: the chosen buffer may be megabytes, and a copy would
// double what the run holds.
void setOutput(RunResult& r, std::string& out, std::string& err);

// The result of a run whose program did not start.
RunResult startFailure(std::string text);

}  // namespace probekit::subprocess
