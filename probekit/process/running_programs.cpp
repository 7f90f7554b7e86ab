#include "probekit/process/running_programs.h"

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
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <map>
#include <mutex>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "probekit/process/interval_thread.h"
#include "probekit/process/run_clock.h"

namespace probekit {

namespace {

// How often the sweep during a run reaps orphans that have ended (cheap), and
// how often it looks for living ones, which reads every process's status and
// costs a few milliseconds.
constexpr auto kReapEvery = std::chrono::milliseconds(100);
constexpr int kLookEveryReaps = 20;
// More new pids than this since a program's request began are looked at by
// reading every process instead, which then costs less.
constexpr long kLongestPidRange = 4096;
// The claim of a program that serves no request.
constexpr long long kNoClaim = LLONG_MAX;

struct Program {
  long long startedAt;  // boot clock, nanoseconds
  // What started since (boot clock, nanoseconds) may be its leftovers;
  // kNoClaim while it is idle.
  long long claimSince;
  // The last pid handed out before its start or its last ProgramIdle; -1
  // unknown.
  long lastPidBefore;
  bool ended;         // reaped by its runner soon; its group is not killed
  long long endedAt;  // boot clock, nanoseconds, once ended
};

struct Registry {
  std::shared_mutex start;  // shared while starting, exclusive to stop or sweep
  bool stopping = false;    // written under start held exclusively
  std::mutex mu;            // guards programs
  // Registered programs; an ended one stays until a sweep sees it reaped, so
  // that the sweep never reaps it in its runner's place.
  std::map<pid_t, Program> programs;
  // Guarded by mu. Children that the run did not start are never ended or
  // reaped: those found when orphans were first adopted, and those that
  // started before the first program (boot clock, nanoseconds).
  std::unordered_set<pid_t> foreign;
  bool foreignRecorded = false;
  long long firstProgramAt = LLONG_MAX;
  // Guarded by mu: living orphans that a sweep spared because a running
  // program may have started them, by pid, with the tick they started in.
  // Each ProgramIdle looks at them again: the program that claimed one may
  // have finished without its own look reaching back to it.
  std::map<pid_t, unsigned long long> spared;
  std::mutex sweep;  // one sweep round at a time: only a round reaps orphans

  std::mutex hooksMu;  // guards hooks, and is held while they are called
  std::vector<const std::function<void()>*> hooks;

  IntervalThread sweeper;
  // While the sweep runs, the end of every program also reaps the orphans
  // that have ended: a round every kReapEvery alone lets a fast run pile up
  // a zombie for each test in between.
  std::atomic<bool> reapAtProgramEnd{false};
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

// Reads up to size - 1 bytes of a small file (of /proc) into buf, with a
// NUL after them; how many, or -1.
ssize_t readSmallFile(int dirFd, const std::string& path, char* buf, size_t size) {
  int fd = ::openat(dirFd, path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  ssize_t n = ::read(fd, buf, size - 1);
  ::close(fd);
  buf[n > 0 ? n : 0] = '\0';
  return n;
}

// Reads a process's status from its directory in /proc: "pid (name) state
// ppid pgrp session tty tpgid flags minflt cminflt majflt cmajflt utime
// stime cutime cstime priority nice threads itrealvalue starttime ...",
// where the name may itself hold parentheses. False when it is gone or not
// a child of this process.
bool readChild(int dirFd, const std::string& dir, pid_t self, Child& c) {
  char buf[1024];
  if (readSmallFile(dirFd, dir + "/stat", buf, sizeof buf) <= 0) return false;
  char* close = std::strrchr(buf, ')');
  if (!close) return false;
  long ppid = 0, pgrp = 0;
  if (std::sscanf(close + 1,
                  " %c %ld %ld %*d %*d %*d %*u %*u %*u %*u %*u %*u %*u %*d %*d %*d %*d %*d %*d "
                  "%llu",
                  &c.state, &ppid, &pgrp, &c.startTick) != 4 ||
      ppid != self)
    return false;
  c.pid = static_cast<pid_t>(std::atol(buf));
  c.pgid = static_cast<pid_t>(pgrp);
  return true;
}

// The children of this process: every process in /proc is read, which
// costs a few milliseconds.
std::vector<Child> children() {
  std::vector<Child> out;
  DIR* dir = ::opendir("/proc");
  if (!dir) return out;
  pid_t self = ::getpid();
  while (dirent* e = ::readdir(dir)) {
    if (e->d_name[0] < '1' || e->d_name[0] > '9') continue;
    Child c{};
    if (readChild(::dirfd(dir), e->d_name, self, c)) out.push_back(c);
  }
  ::closedir(dir);
  return out;
}

long readNumber(const char* path) {
  char buf[32];
  return readSmallFile(AT_FDCWD, path, buf, sizeof buf) > 0 ? std::atol(buf) : -1;
}

// The file that tells the pid the system handed out last (it hands them out
// in turn), read at every request of a worker: opened once, with the
// adoption of orphans (whose sweeps it serves), and kept open. -1 until
// then, or where there is none.
std::atomic<int> lastPidFd{-1};

void openLastPidFile() {
  static std::once_flag once;
  std::call_once(once,
                 [] { lastPidFd = ::open("/proc/sys/kernel/ns_last_pid", O_RDONLY | O_CLOEXEC); });
}

long lastPid() {
  int fd = lastPidFd;
  char buf[32];
  ssize_t n = fd < 0 ? -1 : ::pread(fd, buf, sizeof buf - 1, 0);
  if (n <= 0) return -1;
  buf[n] = '\0';
  return std::atol(buf);
}

// Whether pid names a process rather than one of its other threads: the
// threads of a child look like children in /proc, and a signal sent to a
// thread's id reaches its whole process.
bool isProcess(pid_t pid) {
  char buf[4096];
  if (readSmallFile(AT_FDCWD, "/proc/" + std::to_string(pid) + "/status", buf, sizeof buf) <= 0)
    return false;
  const char* tgid = std::strstr(buf, "\nTgid:");
  return tgid && std::atol(tgid + 6) == pid;
}

// The children of this process among the pids handed out after from up to
// to, in turn (wrapping at the largest pid). False when there are too many
// to look at one by one. One file is open at a time: the runner that calls
// this holds its program's files.
bool childrenAmong(long from, long to, std::vector<Child>& out) {
  long max = to >= from ? to + 1 : readNumber("/proc/sys/kernel/pid_max");
  if (max <= from || (max - 1 - from) + (to >= from ? 0 : to) > kLongestPidRange) return false;
  pid_t self = ::getpid();
  auto look = [&](long first, long last) {
    for (long pid = first; pid <= last; ++pid) {
      Child c{};
      if (readChild(AT_FDCWD, "/proc/" + std::to_string(pid), self, c) && isProcess(c.pid))
        out.push_back(c);
    }
  };
  look(from + 1, max - 1);
  if (to < from) look(1, to);
  return true;
}

void reap(pid_t pid) {
  while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
}

const long kTicksPerSecond = ::sysconf(_SC_CLK_TCK);

// A child that no program of the run started: found when orphans were first
// adopted, or surely started before the first program. Under r.mu.
bool foreignChild(const Registry& r, const Child& c) {
  return r.foreign.count(c.pid) || !MayBelongTo(c.startTick, kTicksPerSecond, r.firstProgramAt);
}

// Kills and reaps the children among found that are not registered programs
// and that a program of the run may have started. Unless all is set, a
// living one is spared while a running program may have started it (it may
// still need it). complete: found holds every child, so an ended program
// that is not among them has been reaped. Call it holding r.sweep, with
// found read under it. Returns how many it ended.
size_t endAmong(const std::vector<Child>& found, bool all, bool complete) {
  Registry& r = registry();
  std::vector<Child> orphans;
  {
    // Exclusive: a program that has started is registered by now, so a child
    // that is not registered is an orphan. Only a sweep reaps orphans, and
    // rounds take turns, so every orphan found here is still unreaped and
    // its pid still names it while this round kills it.
    std::unique_lock<std::shared_mutex> start(r.start);
    std::lock_guard<std::mutex> lock(r.mu);
    if (complete) r.spared.clear();
    long long oldest = kNoClaim;
    for (auto it = r.programs.begin(); it != r.programs.end();) {
      bool child = std::any_of(found.begin(), found.end(),
                               [&](const Child& c) { return c.pid == it->first; });
      if (complete && it->second.ended && !child) {
        it = r.programs.erase(it);  // reaped by its runner
        continue;
      }
      if (!it->second.ended) oldest = std::min(oldest, it->second.claimSince);
      ++it;
    }
    for (const Child& c : found) {
      r.spared.erase(c.pid);
      auto it = r.programs.find(c.pid);
      if (it != r.programs.end()) {
        if (!it->second.ended) continue;  // a running program
        // An ended program is its runner's to reap, unless this pid names a
        // process that started after that program ended (the program was
        // reaped and its pid taken again). At the end of the run every
        // runner has reaped, or the process is on its way out.
        if (!all && !StartedAfter(c.startTick, kTicksPerSecond, it->second.endedAt)) continue;
        r.programs.erase(it);
      }
      if (foreignChild(r, c)) continue;
      if (!all && c.state != 'Z' && MayBelongTo(c.startTick, kTicksPerSecond, oldest)) {
        r.spared[c.pid] = c.startTick;
        continue;
      }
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

// One round of the sweep over every child; see endAmong.
size_t sweepRound(bool all) {
  std::lock_guard<std::mutex> one(registry().sweep);
  return endAmong(children(), all, true);
}

// What stopped the reaping of ended orphans.
enum class Reaped {
  All,      // no ended orphan is left
  Program,  // a registered program that has ended: its runner reaps it
  Foreign,  // a child that the run did not start, which stays unreaped
};

// Reaps orphans that have already ended, without reading /proc: the kernel
// names one ended child at a time, and the peek stops at the first that is
// not an orphan.
// Call it holding r.sweep.
Reaped reapEndedOrphansLocked() {
  Registry& r = registry();
  for (;;) {
    std::unique_lock<std::shared_mutex> start(r.start);
    std::lock_guard<std::mutex> lock(r.mu);
    siginfo_t info{};
    if (::waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid == 0)
      return Reaped::All;
    if (r.programs.count(info.si_pid)) return Reaped::Program;
    Child c{};
    if (r.foreign.count(info.si_pid) ||
        (readChild(AT_FDCWD, "/proc/" + std::to_string(info.si_pid), ::getpid(), c) &&
         foreignChild(r, c)))
      return Reaped::Foreign;
    reap(info.si_pid);
  }
}

Reaped reapEndedOrphans() {
  std::lock_guard<std::mutex> one(registry().sweep);
  return reapEndedOrphansLocked();
}

void callHooks() {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.hooksMu);
  for (const std::function<void()>* hook : r.hooks) (*hook)();
}

// One round of the sweep during a run; a look at every child is one round
// in kLookEveryReaps.
void sweepWhileRunning(int round) {
  try {
    callHooks();
    // A child that the run did not start, once ended, stays first in the
    // kernel's answer: past it, only a look at every child finds the orphans
    // that ended.
    if (round % kLookEveryReaps == 0 || reapEndedOrphans() == Reaped::Foreign) sweepRound(false);
  } catch (const std::exception&) {
    // Out of memory for the scan: the next round or the end of the run tries
    // again.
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
  openLastPidFile();  // opened now, to be counted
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
  long before = lastPid();
  long long now = bootClockNs();
  one.emplace(0, Program{now, now, before, false, 0});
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
  r.firstProgramAt = std::min(r.firstProgramAt, slot_->node.mapped().startedAt);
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

void ProgramBusy(pid_t pid) {
  Registry& r = registry();
  long long now = bootClockNs();
  std::lock_guard<std::mutex> lock(r.mu);
  auto it = r.programs.find(pid);
  if (it == r.programs.end() || it->second.ended) return;
  // The pids to look at go on from where its last request ended: what
  // started in between is no one's, and ends too.
  it->second.claimSince = now;
}

void ProgramIdle(pid_t pid) {
  Registry& r = registry();
  // What it left behind out of its group is among the processes started
  // since its last request; most often none of them is a child.
  long to = lastPid();
  long from = -1;
  {
    std::lock_guard<std::mutex> lock(r.mu);
    auto it = r.programs.find(pid);
    if (it == r.programs.end() || it->second.ended || it->second.claimSince == kNoClaim) return;
    it->second.claimSince = kNoClaim;
    from = std::exchange(it->second.lastPidBefore, to);
  }
  // The children among the processes started since (unless none was, or the
  // system does not tell: the sweep during the run ends those), and those
  // spared before.
  std::vector<Child> found;
  bool each = from < 0 || to < 0 || from == to || childrenAmong(from, to, found);
  {
    std::lock_guard<std::mutex> lock(r.mu);
    std::erase_if(found, [&](const Child& c) {
      auto it = r.programs.find(c.pid);
      return it != r.programs.end() && !it->second.ended;  // started by another runner
    });
    // Not captured as a structured binding: clang 14 (the fuzz build) refuses that.
    for (const auto& entry : r.spared) {
      const auto pid = entry.first;
      if (std::none_of(found.begin(), found.end(), [&](const Child& c) { return c.pid == pid; }))
        found.push_back(Child{pid, 0, 0, entry.second});
    }
  }
  if (each && found.empty()) return;
  std::lock_guard<std::mutex> one(r.sweep);
  if (!each) {
    endAmong(children(), false, true);
    return;
  }
  // Read again under the lock: another round may have reaped them.
  pid_t self = ::getpid();
  std::vector<Child> still;
  for (const Child& c : found) {
    Child again{};
    if (readChild(AT_FDCWD, "/proc/" + std::to_string(c.pid), self, again) &&
        again.startTick == c.startTick) {
      still.push_back(again);
    } else {
      std::lock_guard<std::mutex> lock(r.mu);
      auto it = r.spared.find(c.pid);
      if (it != r.spared.end() && it->second == c.startTick) r.spared.erase(it);
    }
  }
  endAmong(still, false, false);
}

SweepHook::SweepHook(std::function<void()> call) : call_(std::move(call)) {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.hooksMu);
  r.hooks.push_back(&call_);
}

SweepHook::~SweepHook() {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.hooksMu);
  r.hooks.erase(std::find(r.hooks.begin(), r.hooks.end(), &call_));
}

void StopWithPrograms(int sig) {
  Registry& r = registry();
  // No program starts while they stand still: one that did would run on.
  std::unique_lock<std::shared_mutex> start(r.start);
  auto signalPrograms = [&](int programSig) {
    // Running programs are not reaped yet, so their group ids are theirs.
    std::lock_guard<std::mutex> lock(r.mu);
    for (const auto& [pid, program] : r.programs)
      if (!program.ended) ::killpg(pid, programSig);
  };
  signalPrograms(SIGSTOP);
  PauseRunClock();
  // The default action of sig, which stops every thread. The system drops
  // it in a process group that no shell watches any more (nobody would
  // continue it); then this returns at once.
  struct sigaction byDefault {
  }, before{};
  byDefault.sa_handler = SIG_DFL;
  sigemptyset(&byDefault.sa_mask);
  ::sigaction(sig, &byDefault, &before);
  sigset_t one, mask;
  sigemptyset(&one);
  sigaddset(&one, sig);
  ::pthread_sigmask(SIG_UNBLOCK, &one, &mask);
  ::raise(sig);
  ::pthread_sigmask(SIG_SETMASK, &mask, nullptr);
  ::sigaction(sig, &before, nullptr);
  ResumeRunClock();
  signalPrograms(SIGCONT);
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
  openLastPidFile();
  Registry& r = registry();
  {
    std::lock_guard<std::mutex> one(r.sweep);
    bool first = false;
    {
      std::lock_guard<std::mutex> lock(r.mu);
      first = !std::exchange(r.foreignRecorded, true);
    }
    std::vector<Child> found = first ? children() : std::vector<Child>{};
    std::lock_guard<std::mutex> lock(r.mu);
    for (const Child& c : found)
      if (!r.programs.count(c.pid)) r.foreign.insert(c.pid);
  }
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
  if (r.sweeper.start(kReapEvery, [round = 0]() mutable { sweepWhileRunning(++round); })) {
    r.reapAtProgramEnd = true;
    StartRunClockBeat();
  }
}

void StopSweepingOrphans() {
  Registry& r = registry();
  r.reapAtProgramEnd = false;
  r.sweeper.stop();
  StopRunClockBeat();
}

void ProgramReaped() {
  Registry& r = registry();
  if (!r.reapAtProgramEnd) return;
  // A sweep round that holds the lock reaps them itself.
  std::unique_lock<std::mutex> one(r.sweep, std::try_to_lock);
  if (!one.owns_lock()) return;
  try {
    reapEndedOrphansLocked();
  } catch (const std::exception&) {
    // Out of memory: the sweep's next round tries again.
  }
}

void EndAllPrograms() {
  Registry& r = registry();
  StopAllPrograms();
  // The sweeper is told to stop, not waited for: this may run on it.
  r.sweeper.stopForGood();
  EndOrphans();
}

}  // namespace probekit
