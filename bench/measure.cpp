// How a command is measured from outside without disturbing it: it runs as
// our direct child; a pidfd tells when it has ended; while it is a zombie its
// process CPU clock still reads its own time (nanoseconds, all threads, no
// children); wait4 then reaps it and hands over the total with its children.

#include "bench/measure.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

extern char** environ;

namespace bench {

namespace {

// How often the peak memory of a running command is read. Each read costs a
// few microseconds of our own CPU, not the command's.
constexpr int kSampleMs = 2;

double ms(const timeval& tv) {
  return tv.tv_sec * 1e3 + tv.tv_usec / 1e3;
}

// VmHWM of a live process in KiB, 0 once it is gone.
long readHWM(pid_t pid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/status", static_cast<int>(pid));
  int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char buf[4096];
  ssize_t n = ::read(fd, buf, sizeof buf - 1);
  ::close(fd);
  if (n <= 0) return 0;
  buf[n] = '\0';
  const char* at = std::strstr(buf, "VmHWM:");
  return at ? std::strtol(at + 6, nullptr, 10) : 0;
}

std::string readAll(int fd) {
  std::string text;
  ::lseek(fd, 0, SEEK_SET);
  char chunk[4096];
  for (ssize_t n; (n = ::read(fd, chunk, sizeof chunk)) > 0;) text.append(chunk, n);
  return text;
}

}  // namespace

Sample measure(const std::vector<std::string>& args) {
  Sample s;
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  int errFd = memfd_create("stderr", MFD_CLOEXEC);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, errFd, 2);

  auto begin = std::chrono::steady_clock::now();
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    ::close(errFd);
    s.stderrText = std::string("cannot start ") + argv[0] + ": " + std::strerror(rc);
    return s;
  }
  int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));

  for (;;) {
    pollfd p{pidfd, POLLIN, 0};
    int n = ::poll(&p, 1, kSampleMs);
    if (n > 0) break;
    if (n < 0 && errno != EINTR) break;
    long hwm = readHWM(pid);
    if (hwm > s.hwmKiB) s.hwmKiB = hwm;
  }
  siginfo_t info{};
  while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
  }
  s.wallMs =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();

  clockid_t clock;
  timespec self{};
  if (clock_getcpuclockid(pid, &clock) == 0) clock_gettime(clock, &self);
  s.selfCpuMs = self.tv_sec * 1e3 + self.tv_nsec / 1e6;

  int status = 0;
  rusage ru{};
  while (wait4(pid, &status, 0, &ru) < 0 && errno == EINTR) {
  }
  ::close(pidfd);
  s.childrenCpuMs = ms(ru.ru_utime) + ms(ru.ru_stime) - s.selfCpuMs;
  if (s.childrenCpuMs < 0) s.childrenCpuMs = 0;
  s.maxRssKiB = ru.ru_maxrss;
  s.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  s.stderrText = readAll(errFd);
  ::close(errFd);
  return s;
}

}  // namespace bench
