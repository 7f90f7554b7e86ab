#include "probekit/running.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

#include <cerrno>
#include <cstdlib>
#include <string>
#include <unordered_set>
#include <vector>

namespace probekit {

namespace {

struct Registry {
  std::shared_mutex start;  // shared while starting, exclusive to stop
  bool stopping = false;    // written under start held exclusively
  std::mutex mu;            // guards running
  std::unordered_set<pid_t> running;
};

Registry& registry() {
  static Registry* r = new Registry;  // never destroyed: used on the way out
  return *r;
}

struct Child {
  pid_t pid;
  pid_t pgid;
};

// The children of this process, read from /proc: "pid (name) state ppid
// pgrp ...", where the name may itself hold parentheses.
std::vector<Child> children() {
  std::vector<Child> out;
  DIR* dir = ::opendir("/proc");
  if (!dir) return out;
  pid_t self = ::getpid();
  while (dirent* e = ::readdir(dir)) {
    if (e->d_name[0] < '1' || e->d_name[0] > '9') continue;
    std::string path = std::string("/proc/") + e->d_name + "/stat";
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    char buf[512];
    ssize_t n = ::read(fd, buf, sizeof buf - 1);
    ::close(fd);
    if (n <= 0) continue;
    std::string_view stat(buf, static_cast<size_t>(n));
    size_t close = stat.rfind(')');
    if (close == std::string_view::npos) continue;
    long ppid = 0, pgrp = 0;
    std::string rest(stat.substr(close + 1));
    if (std::sscanf(rest.c_str(), " %*c %ld %ld", &ppid, &pgrp) != 2) continue;
    if (ppid != self) continue;
    out.push_back({static_cast<pid_t>(std::atol(e->d_name)), static_cast<pid_t>(pgrp)});
  }
  ::closedir(dir);
  return out;
}

}  // namespace

ProgramStart::ProgramStart() : lock_(registry().start) {}

bool ProgramStart::allowed() const {
  return !registry().stopping;
}

void ProgramStart::add(pid_t pid) {
  std::lock_guard<std::mutex> lock(registry().mu);
  registry().running.insert(pid);
}

void ForgetProgram(pid_t pid) {
  std::lock_guard<std::mutex> lock(registry().mu);
  registry().running.erase(pid);
}

void StopAllPrograms() {
  Registry& r = registry();
  std::unique_lock<std::shared_mutex> start(r.start);
  r.stopping = true;
  std::lock_guard<std::mutex> lock(r.mu);
  // Registered programs are not reaped yet, so their group ids are theirs.
  for (pid_t pid : r.running) ::killpg(pid, SIGKILL);
}

bool AdoptOrphans() {
#if defined(__linux__) && defined(PR_SET_CHILD_SUBREAPER)
  return ::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) == 0;
#else
  return false;
#endif
}

size_t EndOrphans() {
  size_t ended = 0;
  pid_t ownGroup = ::getpgrp();
  // Killing an orphan's group may orphan more of its descendants, which then
  // become children of this process too; a few rounds end them all.
  for (int round = 0; round < 64; ++round) {
    std::vector<Child> found;
    {
      std::lock_guard<std::mutex> lock(registry().mu);
      for (const Child& c : children())
        if (!registry().running.count(c.pid)) found.push_back(c);
    }
    if (found.empty()) break;
    for (const Child& c : found) {
      ::kill(c.pid, SIGKILL);
      if (c.pgid > 0 && c.pgid != ownGroup) ::killpg(c.pgid, SIGKILL);
    }
    for (const Child& c : found) {
      while (::waitpid(c.pid, nullptr, 0) < 0 && errno == EINTR) {
      }
      ++ended;
    }
  }
  return ended;
}

}  // namespace probekit
