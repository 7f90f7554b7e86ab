// Starting, watching and ending programs under test; see subprocess.h.
//
// Every program runs in a process group of its own, so that a kill also
// reaches whatever the program started. All pipe ends are close-on-exec, so
// programs started at the same time from other threads never hold each
// other's pipes open.

#include "probekit/process/subprocess.h"

#include <fcntl.h>
#include <spawn.h>
#include <string.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <thread>

#include "probekit/process/running_programs.h"
#include "probekit/process/start_check.h"
#include "probekit/text/quote.h"

extern char** environ;

namespace probekit::subprocess {

namespace {

#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 32))
#define PROBEKIT_HAVE_DESCR_NP 1
#endif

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

}  // namespace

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

void Fd::reset(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

void setNonBlocking(int fd) {
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

SigpipeBlock::SigpipeBlock() {
  sigemptyset(&pipe_);
  sigaddset(&pipe_, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_, &old_);
  sigset_t pending;
  sigpending(&pending);
  pendingBefore_ = sigismember(&pending, SIGPIPE) == 1;
}

SigpipeBlock::~SigpipeBlock() {
  if (raised_ && !pendingBefore_) {
    timespec zero{};
    while (sigtimedwait(&pipe_, nullptr, &zero) == -1 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &old_, nullptr);
}

bool writeSome(const Fd& fd, std::string_view data, size_t& written, SigpipeBlock& sigpipe) {
  while (written < data.size()) {
    ssize_t w = ::write(fd.get(), data.data() + written, data.size() - written);
    if (w > 0) {
      written += static_cast<size_t>(w);
    } else if (w < 0 && errno == EINTR) {
      continue;
    } else if (w < 0 && errno == EAGAIN) {
      return true;
    } else {
      if (errno == EPIPE) sigpipe.raised();
      return false;
    }
  }
  return true;
}

namespace {

// A want of the machine's resources, not a fault of the program.
bool machineErrno(int e) {
  return e == EAGAIN || e == ENOMEM || e == EMFILE || e == ENFILE;
}

StartFailure startFailed(const std::string& program, std::string why, int e) {
  StartFailure f;
  f.err = Error("exec: " + quote(program) + ": " + why);
  f.why = std::move(why);
  f.machine = machineErrno(e);
  return f;
}

}  // namespace

StartFailure spawnProgram(const std::vector<std::string>& cmd, Spawned& out) {
  if (cmd.empty()) {
    StartFailure f;
    f.err = Error("exec: no command");
    f.why = "no command";
    return f;
  }
  const std::string& program = cmd[0];
  Fd inRead, outWrite, errWrite;
  if (!makePipe(inRead, out.in) || !makePipe(out.out, outWrite) || !makePipe(out.err, errWrite)) {
    int e = errno;
    return startFailed(program, "pipe: " + errnoText(e), e);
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
  for (const std::string& arg : cmd) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  int rc = 0;
  bool stopped = false;  // the run is being interrupted
  const auto first = std::chrono::steady_clock::now();
  const auto giveUp = first + std::chrono::seconds(kStartRetrySeconds);
  auto pause = std::chrono::milliseconds(5);
  auto attempt = first;
  for (;; attempt = std::chrono::steady_clock::now()) {
    {
      ProgramStart start;
      stopped = !start.allowed();
      if (!stopped) rc = posix_spawnp(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
      if (!stopped && rc == 0) start.add(pid);
    }
    // No process slot: another job of the user may free one in a moment.
    // The pause is outside the start, so that an interrupt is not held up.
    auto now = std::chrono::steady_clock::now();
    if (stopped || rc != EAGAIN || now >= giveUp) break;
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, giveUp - now));
    pause = std::min(pause * 2, std::chrono::milliseconds(250));
  }
  out.waited = std::chrono::duration_cast<Duration>(attempt - first);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (stopped) return startFailed(program, "the run was stopped", 0);
  if (rc != 0) {
    if (rc == ENOENT && program.find('/') == std::string::npos)
      return startFailed(program, "executable file not found in $PATH", rc);
    return startFailed(program, errnoText(rc), rc);
  }
  out.pid = pid;
  setNonBlocking(out.in.get());
  setNonBlocking(out.out.get());
  setNonBlocking(out.err.get());
  return StartFailure();
}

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

int endProgram(pid_t pid, bool exited, Error& failure) {
  // The group is killed while the program is not yet reaped, so its group id
  // cannot have been reused.
  if (!exited) ::kill(pid, SIGKILL);
  ::killpg(pid, SIGKILL);
  ForgetProgram(pid);
  int status = 0;
  int waited;
  while ((waited = ::waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
  }
  if (waited < 0 && !failure) failure = Error("wait: " + errnoText(errno));
  ProgramReaped();
  return status;
}

bool drain(const Fd& fd, std::string& buf, bool& flooded, size_t limit) {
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

std::string_view trimSpace(std::string_view s) {
  size_t begin = 0, end = s.size(), len = 0;
  while (begin < end && (len = spaceAt(s, begin, false)) > 0) begin += len;
  while (end > begin && (len = spaceAt(s.substr(begin, end - begin), end - begin, true)) > 0) {
    end -= len;
  }
  return s.substr(begin, end - begin);
}

Error exitCodeError(int code, std::string& err, std::string& stderrText) {
  if (code == 1) {
    // The exit line follows the message directly: "bad key\nExit 1\n".
    err = std::string(trimSpace(err)) + "\nExit 1\n";
    return Error();
  }
  if (code == 0) {
    // An answer: standard output is what is judged. Warnings or debug lines
    // on standard error are kept apart, never taken for a rejection.
    std::string_view warning = trimSpace(err);
    if (!warning.empty()) stderrText = std::string(warning) + "\n";
    err.clear();
    return Error();
  }
  return Error("exit status " + std::to_string(code));
}

Error waitStatusError(int status, std::string& err, std::string& stderrText) {
  if (WIFEXITED(status)) return exitCodeError(WEXITSTATUS(status), err, stderrText);
  if (WIFSIGNALED(status)) {
    std::string text = "signal: " + signalText(WTERMSIG(status));
    if (WCOREDUMP(status)) text += " (core dumped)";
    return Error(text);
  }
  return Error("wait: unexpected status " + std::to_string(status));
}

void setOutput(RunResult& r, std::string& out, std::string& err) {
  r.outputFromStderr = !err.empty();
  std::string& chosen = r.outputFromStderr ? err : out;
  std::string_view kept = trimSpace(chosen);
  size_t begin = static_cast<size_t>(kept.data() - chosen.data());
  chosen.erase(begin + kept.size());
  chosen.erase(0, begin);
  chosen += '\n';
  r.output = std::move(chosen);
}

std::string sizeText(size_t bytes) {
  if (bytes % (size_t{1} << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
  return std::to_string(bytes >> 10) + " KiB";
}

RunResult startFailure(std::string text) {
  RunResult r;
  r.output = "\n";
  r.err = Error(std::move(text));
  return r;
}

}  // namespace probekit::subprocess

namespace probekit {

bool ExitedWith(const Error& err, int code) {
  // The text that exitCodeError gives.
  return err && err.text() == "exit status " + std::to_string(code);
}

}  // namespace probekit
