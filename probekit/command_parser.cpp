// Runs a program under test: the input on its standard input, its standard
// output and standard error captured apart, its end bound to a deadline.
//
// Each run is one process in a process group of its own, so that a kill at
// the deadline also reaches whatever the program started. All pipe ends are
// close-on-exec, so programs started at the same time from other threads
// never hold each other's pipes open. One poll loop per run writes the input,
// reads both outputs and watches the process (through a pidfd where the
// kernel has them); there is no thread per process and no busy waiting.
//
// SIGPIPE: a program may exit or close its standard input before reading all
// of it, which is normal. Writing to such a pipe raises SIGPIPE, which would
// kill the tester. Instead of changing the disposition for the whole process,
// the signal is blocked on the running thread while it writes, and a SIGPIPE
// raised by our own write is taken off the thread before the mask is put
// back. The child starts with an empty mask and SIGPIPE at its default.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <string>
#include <vector>

#include "probekit/budget.h"
#include "probekit/parser.h"
#include "probekit/quote.h"
#include "probekit/running.h"
#include "probekit/start_check.h"

extern char** environ;

namespace probekit {

namespace {

#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 32))
#define PROBEKIT_HAVE_DESCR_NP 1
#endif

// How long the outputs may stay open after the program itself has exited
// (held by processes it started) before the run stops reading them.
constexpr auto kPipeGrace = std::chrono::milliseconds(200);
// Without pidfds the end of the process is checked this often.
constexpr auto kExitPoll = std::chrono::milliseconds(10);

std::string signalText(int sig) {
#ifdef PROBEKIT_HAVE_DESCR_NP
  const char* d = sigdescr_np(sig);
#else
  const char* d = strsignal(sig);
#endif
  std::string text = d ? d : "signal " + std::to_string(sig);
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }

  int get() const { return fd_; }
  bool open() const { return fd_ >= 0; }
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

// A close-on-exec pipe whose ends are never 0, 1 or 2, so that giving them to
// the child as its standard streams always clears close-on-exec.
bool makePipe(Fd& readEnd, Fd& writeEnd) {
  int p[2];
  if (pipe2(p, O_CLOEXEC) != 0) return false;
  for (int& fd : p) {
    if (fd >= 3) continue;
    int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    ::close(fd);
    fd = moved;
  }
  readEnd.reset(p[0]);
  writeEnd.reset(p[1]);
  return readEnd.open() && writeEnd.open();
}

void setNonBlocking(int fd) {
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

// Blocks SIGPIPE on this thread for its lifetime (see the top of the file).
class SigpipeBlock {
 public:
  SigpipeBlock() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_, &old_);
    sigset_t pending;
    sigpending(&pending);
    pendingBefore_ = sigismember(&pending, SIGPIPE) == 1;
  }
  ~SigpipeBlock() {
    if (raised_ && !pendingBefore_) {
      timespec zero{};
      while (sigtimedwait(&pipe_, nullptr, &zero) == -1 && errno == EINTR) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }
  void raised() { raised_ = true; }

 private:
  sigset_t pipe_, old_;
  bool pendingBefore_ = false;
  bool raised_ = false;
};

// True once the child has ended; it stays a zombie (not reaped) so that its
// pid and process group cannot be taken by another process meanwhile.
bool hasExited(pid_t pid) {
  siginfo_t info{};
  int rc;
  do {
    rc = waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
  } while (rc == -1 && errno == EINTR);
  // ECHILD: someone else reaped it; it has ended all the same.
  return (rc == 0 && info.si_pid == pid) || (rc == -1 && errno == ECHILD);
}

int openPidfd(pid_t pid) {
#ifdef SYS_pidfd_open
  return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#else
  (void)pid;
  return -1;
#endif
}

bool isAsciiSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The length of the white-space character that starts at pos (or, fromEnd,
// ends just before pos), or 0.
size_t spaceAt(std::string_view s, size_t pos, bool fromEnd) {
  char c = fromEnd ? s[pos - 1] : s[pos];
  if (static_cast<unsigned char>(c) < 0x80) return isAsciiSpace(c) ? 1 : 0;
  static constexpr std::string_view kUnicodeSpaces[] = {
      "\u0085", "\u00a0", "\u1680", "\u2000", "\u2001", "\u2002", "\u2003",
      "\u2004", "\u2005", "\u2006", "\u2007", "\u2008", "\u2009", "\u200a",
      "\u2028", "\u2029", "\u202f", "\u205f", "\u3000"};
  for (std::string_view sp : kUnicodeSpaces) {
    if (fromEnd ? pos >= sp.size() && s.substr(pos - sp.size(), sp.size()) == sp
                : s.substr(pos, sp.size()) == sp) {
      return sp.size();
    }
  }
  return 0;
}

// The text without ASCII and Unicode white space at both ends.
std::string_view trimSpace(std::string_view s) {
  size_t begin = 0, end = s.size(), len = 0;
  while (begin < end && (len = spaceAt(s, begin, false)) > 0) begin += len;
  while (end > begin && (len = spaceAt(s.substr(begin, end - begin), end - begin, true)) > 0) {
    end -= len;
  }
  return s.substr(begin, end - begin);
}

// "16 MiB", "512 KiB".
std::string sizeText(size_t bytes) {
  if (bytes % (size_t{1} << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
  return std::to_string(bytes >> 10) + " KiB";
}

// Reads what is there without blocking. False at the end of the stream.
// A program that writes more than limit bytes to one stream is stopped: the
// tester must not run out of memory on a program that prints without end.
bool drain(Fd& fd, std::string& buf, size_t limit, bool& flooded) {
  char chunk[65536];
  for (;;) {
    ssize_t n = ::read(fd.get(), chunk, sizeof chunk);
    if (n > 0) {
      if (buf.size() + static_cast<size_t>(n) > limit) {
        flooded = true;
        return true;
      }
      buf.append(chunk, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return true;
    return false;  // end of file, or an error that ends the stream the same way
  }
}

RunResult startFailure(std::string text) {
  RunResult r;
  r.output = "\n";
  r.err = Error(std::move(text));
  return r;
}

}  // namespace

RunResult CommandParser::Run(Deadline deadline, std::string_view input) const {
  if (cmd_.empty()) return startFailure("exec: no command");
  const std::string& program = cmd_[0];
  if (Clock::now() >= deadline) {
    return startFailure("exec: " + quote(program) + ": deadline passed before the start");
  }

  Fd inRead, inWrite, outRead, outWrite, errRead, errWrite;
  if (!makePipe(inRead, inWrite) || !makePipe(outRead, outWrite) || !makePipe(errRead, errWrite)) {
    return startFailure("exec: " + quote(program) + ": pipe: " + errnoText(errno));
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, inRead.get(), 0);
  posix_spawn_file_actions_adddup2(&actions, outWrite.get(), 1);
  posix_spawn_file_actions_adddup2(&actions, errWrite.get(), 2);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr,
                           POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  posix_spawnattr_setpgroup(&attr, 0);
  sigset_t none, pipeOnly;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  sigemptyset(&pipeOnly);
  sigaddset(&pipeOnly, SIGPIPE);
  posix_spawnattr_setsigdefault(&attr, &pipeOnly);

  std::vector<char*> argv;
  for (const std::string& arg : cmd_) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  int rc = 0;
  bool stopped = false;  // the run is being interrupted
  {
    ProgramStart start;
    stopped = !start.allowed();
    if (!stopped) rc = posix_spawnp(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
    if (!stopped && rc == 0) start.add(pid);
  }
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  inRead.reset();
  outWrite.reset();
  errWrite.reset();
  if (stopped) return startFailure("exec: " + quote(program) + ": the run was stopped");
  if (rc != 0) {
    if (rc == ENOENT && program.find('/') == std::string::npos) {
      return startFailure("exec: " + quote(program) + ": executable file not found in $PATH");
    }
    return startFailure("exec: " + quote(program) + ": " + errnoText(rc));
  }

  SigpipeBlock sigpipe;
  setNonBlocking(inWrite.get());
  setNonBlocking(outRead.get());
  setNonBlocking(errRead.get());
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
      while (written < input.size()) {
        ssize_t w = ::write(inWrite.get(), input.data() + written, input.size() - written);
        if (w > 0) {
          written += static_cast<size_t>(w);
        } else if (w < 0 && errno == EINTR) {
          continue;
        } else if (w < 0 && errno == EAGAIN) {
          break;
        } else {
          // The program closed its standard input or exited: it has read
          // what it wanted.
          if (errno == EPIPE) sigpipe.raised();
          written = input.size();
        }
      }
      if (written == input.size()) inWrite.reset();
    }
    if (outAt >= 0 && fds[outAt].revents != 0 && !drain(outRead, out, outputLimit_, flooded))
      outRead.reset();
    if (errAt >= 0 && fds[errAt].revents != 0 && !drain(errRead, err, outputLimit_, flooded))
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

  // Nothing the program started outlives its run: the group is killed while
  // the program is not yet reaped, so its group id cannot have been reused.
  if (!exited) ::kill(pid, SIGKILL);
  ::killpg(pid, SIGKILL);
  ForgetProgram(pid);
  int status = 0;
  int waited;
  while ((waited = ::waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
  }
  if (waited < 0 && !failure) failure = Error("wait: " + errnoText(errno));

  RunResult r;
  r.pid = pid;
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
  } else if (WIFEXITED(status)) {
    int code = WEXITSTATUS(status);
    if (code == 1) {
      // The exit line follows the message directly: "bad key\nExit 1\n".
      err = std::string(trimSpace(err)) + "\nExit 1\n";
    } else if (code == 0) {
      // An answer: standard output is what is judged. Warnings or debug
      // lines on standard error are kept apart, never taken for a rejection.
      std::string_view warning = trimSpace(err);
      if (!warning.empty()) r.stderrText = std::string(warning) + "\n";
      err.clear();
    } else {
      r.err = Error("exit status " + std::to_string(code));
    }
  } else if (WIFSIGNALED(status)) {
    std::string text = "signal: " + signalText(WTERMSIG(status));
    if (WCOREDUMP(status)) text += " (core dumped)";
    r.err = Error(text);
  } else {
    r.err = Error("wait: unexpected status " + std::to_string(status));
  }

  // Trimmed in place: the chosen buffer may be megabytes, and a copy would
  // double what this run holds.
  r.outputFromStderr = !err.empty();
  std::string& chosen = r.outputFromStderr ? err : out;
  std::string_view kept = trimSpace(chosen);
  size_t begin = static_cast<size_t>(kept.data() - chosen.data());
  chosen.erase(begin + kept.size());
  chosen.erase(0, begin);
  chosen += '\n';
  r.output = std::move(chosen);
  return r;
}

Error CommandParser::CheckStart() const {
  return cmd_.empty() ? Error("no command") : StartProblem(cmd_[0]);
}

Error timeoutError(Duration d) {
  return Error("command timed out after " + durationText(d) +
               "; increase -timeout if this isn't an infinite loop or pathological behaviour");
}

}  // namespace probekit
