#include "probekit/running.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <map>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

namespace probekit {

namespace {

// How often the sweep during a run reaps orphans that have ended (cheap), and
// how often it looks for living ones, which reads every process's status and
// costs a few milliseconds.
constexpr auto kReapEvery = std::chrono::milliseconds(100);
constexpr int kLookEveryReaps = 20;

struct Program {
  long long startedAt;  // boot clock, nanoseconds
  bool ended;           // reaped by its runner soon; its group is not killed
  long long endedAt;    // boot clock, nanoseconds, once ended
};

struct Registry {
  std::shared_mutex start;  // shared while starting, exclusive to stop or sweep
  bool stopping = false;    // written under start held exclusively
  std::mutex mu;            // guards programs
  // Registered programs; an ended one stays until a sweep sees it reaped, so
  // that the sweep never reaps it in its runner's place.
  std::map<pid_t, Program> programs;
  std::mutex sweep;  // one sweep round at a time: only a round reaps orphans

  std::mutex sweeperMu;  // guards the fields below
  std::condition_variable sweeperWake;
  bool sweeperStop = false;
  std::thread sweeper;
};

Registry& registry() {
  static Registry* r = new Registry;  // never destroyed: used on the way out
  return *r;
}

long long bootClockNs() {
  timespec ts{};
#ifdef CLOCK_BOOTTIME
  clock_gettime(CLOCK_BOOTTIME, &ts);
#else
  clock_gettime(CLOCK_MONOTONIC, &ts);
#endif
  return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

struct Child {
  pid_t pid;
  pid_t pgid;
  char state;
  unsigned long long startTick;
};

// The children of this process, read from /proc: "pid (name) state ppid
// pgrp session tty tpgid flags minflt cminflt majflt cmajflt utime stime
// cutime cstime priority nice threads itrealvalue starttime ...", where the
// name may itself hold parentheses.
std::vector<Child> children() {
  std::vector<Child> out;
  DIR* dir = ::opendir("/proc");
  if (!dir) return out;
  pid_t self = ::getpid();
  while (dirent* e = ::readdir(dir)) {
    if (e->d_name[0] < '1' || e->d_name[0] > '9') continue;
    std::string path = std::string(e->d_name) + "/stat";
    int fd = ::openat(::dirfd(dir), path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    char buf[1024];
    ssize_t n = ::read(fd, buf, sizeof buf - 1);
    ::close(fd);
    if (n <= 0) continue;
    buf[n] = '\0';
    char* close = std::strrchr(buf, ')');
    if (!close) continue;
    char state = 0;
    long ppid = 0, pgrp = 0;
    unsigned long long start = 0;
    if (std::sscanf(close + 1,
                    " %c %ld %ld %*d %*d %*d %*u %*u %*u %*u %*u %*u %*u %*d %*d %*d %*d %*d %*d "
                    "%llu",
                    &state, &ppid, &pgrp, &start) != 4)
      continue;
    if (ppid != self) continue;
    out.push_back(
        {static_cast<pid_t>(std::atol(e->d_name)), static_cast<pid_t>(pgrp), state, start});
  }
  ::closedir(dir);
  return out;
}

void reap(pid_t pid) {
  while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
}

// One round of the sweep: finds the children that are not registered
// programs, kills and reaps them. Unless all is set, a living one is spared
// while a running program may have started it (it may still need it).
// Returns how many it ended.
size_t sweepRound(bool all) {
  Registry& r = registry();
  std::lock_guard<std::mutex> one(r.sweep);
  std::vector<Child> found = children();
  std::vector<Child> orphans;
  {
    // Exclusive: a program that has started is registered by now, so a child
    // that is not registered is an orphan. Only a sweep reaps orphans, and
    // rounds take turns, so every orphan found here is still unreaped and
    // its pid still names it while this round kills it.
    std::unique_lock<std::shared_mutex> start(r.start);
    std::lock_guard<std::mutex> lock(r.mu);
    long long oldest = LLONG_MAX;
    for (auto it = r.programs.begin(); it != r.programs.end();) {
      bool child = std::any_of(found.begin(), found.end(),
                               [&](const Child& c) { return c.pid == it->first; });
      if (it->second.ended && !child) {
        it = r.programs.erase(it);  // reaped by its runner
        continue;
      }
      if (!it->second.ended) oldest = std::min(oldest, it->second.startedAt);
      ++it;
    }
    static const long ticks = ::sysconf(_SC_CLK_TCK);
    for (const Child& c : found) {
      auto it = r.programs.find(c.pid);
      if (it != r.programs.end()) {
        if (!it->second.ended) continue;  // a running program
        // An ended program is its runner's to reap, unless this pid names a
        // process that started after that program ended (the program was
        // reaped and its pid taken again). At the end of the run every
        // runner has reaped, or the process is on its way out.
        if (!all && !StartedAfter(c.startTick, ticks, it->second.endedAt)) continue;
        r.programs.erase(it);
      }
      if (!all && c.state != 'Z' && MayBelongTo(c.startTick, ticks, oldest)) continue;
      orphans.push_back(c);
    }
  }
  if (orphans.empty()) return 0;
  std::unordered_set<pid_t> ours;
  for (const Child& c : orphans) ours.insert(c.pid);
  for (const Child& c : orphans) {
    ::kill(c.pid, SIGKILL);
    // Only a group that an orphan of ours made itself: never one that a
    // leftover process joined.
    if (ours.count(c.pgid)) ::killpg(c.pgid, SIGKILL);
  }
  for (const Child& c : orphans) reap(c.pid);
  return orphans.size();
}

// Reaps orphans that have already ended, without reading /proc: the kernel
// names one ended child at a time, and the peek stops at the first that is a
// registered program (its runner reaps it in a moment).
void reapEndedOrphans() {
  Registry& r = registry();
  std::lock_guard<std::mutex> one(r.sweep);
  for (;;) {
    std::unique_lock<std::shared_mutex> start(r.start);
    std::lock_guard<std::mutex> lock(r.mu);
    siginfo_t info{};
    if (::waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid == 0) return;
    if (r.programs.count(info.si_pid)) return;
    reap(info.si_pid);
  }
}

void sweepWhileRunning() {
  Registry& r = registry();
  std::unique_lock<std::mutex> lock(r.sweeperMu);
  for (int round = 1; !r.sweeperStop; ++round) {
    if (r.sweeperWake.wait_for(lock, kReapEvery, [&] { return r.sweeperStop; })) break;
    lock.unlock();
    try {
      if (round % kLookEveryReaps == 0)
        sweepRound(false);
      else
        reapEndedOrphans();
    } catch (const std::exception&) {
      // Out of memory for the scan: the next round or the end of the run
      // tries again.
    }
    lock.lock();
  }
}

}  // namespace

long long ProgramsWithinFileLimit(long long& limit) {
  // The sweep of orphans reads /proc, and a report file may be opened.
  constexpr long long kForTheRun = 4;
  rlimit rl{};
  if (::getrlimit(RLIMIT_NOFILE, &rl) != 0 || rl.rlim_cur == RLIM_INFINITY) {
    limit = -1;
    return LLONG_MAX;
  }
  limit = static_cast<long long>(rl.rlim_cur);
  long long open = 3;
  if (DIR* dir = ::opendir("/proc/self/fd")) {
    open = -1;  // the directory itself
    while (dirent* e = ::readdir(dir))
      if (e->d_name[0] != '.') ++open;
    ::closedir(dir);
  }
  long long room = limit - open - kForTheRun;
  return room > 0 ? room / kFilesPerProgram : 0;
}

bool StartedAfter(unsigned long long startTick, long ticksPerSecond, long long ns) {
  if (ticksPerSecond <= 0) return false;
  // The process started no earlier than the beginning of its tick.
  long double earliest = static_cast<long double>(startTick) * 1e9L / ticksPerSecond;
  return earliest > static_cast<long double>(ns);
}

bool MayBelongTo(unsigned long long startTick, long ticksPerSecond, long long programStartNs) {
  if (ticksPerSecond <= 0) return true;
  // The process started before the end of its tick; a program that started
  // after that cannot be among its ancestors.
  long double startedBy = static_cast<long double>(startTick + 1) * 1e9L / ticksPerSecond;
  return static_cast<long double>(programStartNs) <= startedBy;
}

struct ProgramStart::Slot {
  std::map<pid_t, Program>::node_type node;
};

namespace {

std::unique_ptr<ProgramStart::Slot> makeSlot() {
  std::map<pid_t, Program> one;
  one.emplace(0, Program{bootClockNs(), false, 0});
  auto slot = std::make_unique<ProgramStart::Slot>();
  slot->node = one.extract(one.begin());
  return slot;
}

}  // namespace

ProgramStart::ProgramStart() : slot_(makeSlot()), lock_(registry().start) {}

ProgramStart::~ProgramStart() = default;

bool ProgramStart::allowed() const {
  return !registry().stopping;
}

void ProgramStart::add(pid_t pid) {
  Registry& r = registry();
  if (slot_->node.empty()) return;  // one program per start
  slot_->node.key() = pid;
  std::lock_guard<std::mutex> lock(r.mu);
  auto it = r.programs.find(pid);
  if (it != r.programs.end())
    it->second = slot_->node.mapped();  // ended and reaped since: the pid is taken again
  else
    r.programs.insert(std::move(slot_->node));
}

void ForgetProgram(pid_t pid) {
  Registry& r = registry();
  long long now = bootClockNs();
  std::lock_guard<std::mutex> lock(r.mu);
  auto it = r.programs.find(pid);
  if (it != r.programs.end()) {
    it->second.ended = true;
    it->second.endedAt = now;
  }
}

void StopAllPrograms() {
  Registry& r = registry();
  std::unique_lock<std::shared_mutex> start(r.start);
  r.stopping = true;
  std::lock_guard<std::mutex> lock(r.mu);
  // Running programs are not reaped yet, so their group ids are theirs.
  for (const auto& [pid, program] : r.programs)
    if (!program.ended) ::killpg(pid, SIGKILL);
}

bool AdoptOrphans() {
#if defined(__linux__) && defined(PR_SET_CHILD_SUBREAPER)
  return ::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) == 0;
#else
  return false;
#endif
}

size_t EndOrphans(bool* gaveUp) {
  // A chain of sessions is ended one link per round; a program that keeps
  // forking faster than it is killed is given up on after the bound.
  auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(kEndOrphansBoundSeconds);
  size_t ended = 0;
  if (gaveUp) *gaveUp = false;
  while (size_t n = sweepRound(true)) {
    ended += n;
    if (std::chrono::steady_clock::now() >= bound) {
      if (gaveUp) *gaveUp = true;
      break;
    }
  }
  return ended;
}

void StartSweepingOrphans() {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.sweeperMu);
  if (r.sweeper.joinable() || r.sweeperStop) return;
  r.sweeper = std::thread(sweepWhileRunning);
}

void StopSweepingOrphans() {
  Registry& r = registry();
  std::thread sweeper;
  {
    std::lock_guard<std::mutex> lock(r.sweeperMu);
    r.sweeperStop = true;
    sweeper = std::move(r.sweeper);
  }
  r.sweeperWake.notify_all();
  if (sweeper.joinable() && sweeper.get_id() != std::this_thread::get_id()) sweeper.join();
  if (sweeper.joinable()) sweeper.detach();
  std::lock_guard<std::mutex> lock(r.sweeperMu);
  r.sweeperStop = false;
}

void EndAllPrograms() {
  Registry& r = registry();
  StopAllPrograms();
  {
    // The sweeper is told to stop, not waited for: this may run on it.
    std::lock_guard<std::mutex> lock(r.sweeperMu);
    r.sweeperStop = true;
  }
  r.sweeperWake.notify_all();
  EndOrphans();
}

}  // namespace probekit
