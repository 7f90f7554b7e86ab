#include "probekit/process/running_programs.h"

#include <dirent.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "probekit/process/fake_programs_for_tests.h"
#include "probekit/process/parser.h"
#include "probekit/process/worker_parser.h"

extern char** environ;

namespace probekit {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

using testing_fakes::fake;

// The number of children of this process of a kind, counted in one look.
enum class Kind { Zombie, Living, Any };
int countChildren(Kind kind) {
  int n = 0;
  DIR* proc = opendir("/proc");
  while (dirent* e = proc ? readdir(proc) : nullptr) {
    std::ifstream stat(std::string("/proc/") + e->d_name + "/stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    std::istringstream rest(line.substr(line.rfind(')') + 1));
    char state = 0;
    long ppid = 0;
    rest >> state >> ppid;
    if (ppid == getpid() && (kind == Kind::Any || (state == 'Z') == (kind == Kind::Zombie))) ++n;
  }
  if (proc) closedir(proc);
  return n;
}

int liveChildren() {
  return countChildren(Kind::Living);
}

int zombieChildren() {
  return countChildren(Kind::Zombie);
}

// Living and ended ones: a child that ends between a look for zombies and a
// look for living ones is seen in neither.
int allChildren() {
  return countChildren(Kind::Any);
}

TEST(Orphans, WhatAProgramLeftInSessionsOfItsOwnIsEnded) {
  ASSERT_TRUE(AdoptOrphans());
  RunResult r = CommandParser({fake("hostile-setsid.sh")}).Run(Clock::now() + seconds(10), "");
  EXPECT_FALSE(r.err) << r.err.text();
  // The session leaders it left behind are adopted once their parents end.
  for (auto end = Clock::now() + seconds(2); liveChildren() < 2 && Clock::now() < end;)
    std::this_thread::sleep_for(milliseconds(10));
  EXPECT_GE(liveChildren(), 2);
  EXPECT_GE(EndOrphans(), 2u);
  EXPECT_EQ(liveChildren(), 0);
  EXPECT_EQ(EndOrphans(), 0u);
}

// The sweep during a run reaps what programs left behind once it has ended,
// and never reaps a program in its runner's place (which would lose its exit
// status).
TEST(Orphans, SweptWhileProgramsRun) {
  ASSERT_TRUE(AdoptOrphans());
  StartSweepingOrphans();
  std::vector<std::thread> runners;
  std::atomic<int> wrong{0};
  for (int i = 0; i < 4; ++i) {
    runners.emplace_back([&] {
      for (int j = 0; j < 8; ++j) {
        RunResult r = CommandParser({fake("short-helper.sh")}).Run(Clock::now() + seconds(20), "");
        if (r.err || r.output != "{}\n") ++wrong;
      }
    });
  }
  for (auto& t : runners) t.join();
  // The helpers sleep 50 ms; a few rounds of the sweep after the last one
  // ends none is left. Waiting for zombies alone would race with a helper
  // that is still asleep and ends just after the count.
  for (auto end = Clock::now() + seconds(10); allChildren() > 0 && Clock::now() < end;)
    std::this_thread::sleep_for(milliseconds(20));
  EXPECT_EQ(zombieChildren(), 0);
  StopSweepingOrphans();
  EXPECT_EQ(wrong, 0);
  EndOrphans();
}

bool alive(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  return std::getline(stat, line) && line.substr(line.rfind(')') + 2, 1) != "Z";
}

// A living orphan is ended during the run once no running program can have
// started it, and spared while one may still need it.
TEST(Orphans, LivingOnesEndedOnceNoRunningProgramCanNeedThem) {
  ASSERT_TRUE(AdoptOrphans());
  const std::string leave = "setsid sleep 300 </dev/null >/dev/null 2>&1 & ";
  RunResult first =
      CommandParser({"/bin/sh", "-c", leave + "echo $!"}).Run(Clock::now() + seconds(10), "");
  pid_t left = std::atoi(first.output.c_str());
  ASSERT_GT(left, 0) << first.output;
  // A process is known to the tick it started in (10 ms): a program started
  // within the same tick may have started it, and would spare it.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  StartSweepingOrphans();
  // Runs through at least one look for living orphans (every two seconds);
  // exits 0 only if its own helper lived all along.
  RunResult second = CommandParser({"/bin/sh", "-c", leave + "h=$!; sleep 4; kill -0 $h"})
                         .Run(Clock::now() + seconds(20), "");
  EXPECT_FALSE(second.err) << second.err.text();
  EXPECT_EQ(second.output, "\n");
  EXPECT_FALSE(alive(left));
  StopSweepingOrphans();
  EndOrphans();
}

pid_t startUnregistered(std::vector<const char*> argv) {
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, const_cast<char**>(argv.data()), environ) != 0)
    std::exit(2);
  return pid;
}

// Children that the run did not start, like a server that a shell started
// before it made way for the tester by exec: one that lives on and one that
// has ended. Exits 0 when neither was ended nor reaped while what the
// programs left behind was.
[[noreturn]] void runBesideChildrenFromBefore() {
  pid_t living = startUnregistered({"sleep", "300"});
  pid_t ended = startUnregistered({"true"});
  AdoptOrphans();
  StartSweepingOrphans();
  // A program that leaves session leaders behind, and programs whose helpers
  // end during the run.
  CommandParser({fake("hostile-setsid.sh")}).Run(Clock::now() + seconds(20), "");
  for (int i = 0; i < 4; ++i)
    CommandParser({fake("short-helper.sh")}).Run(Clock::now() + seconds(20), "");
  // The ended one comes first when the system is asked for an ended child;
  // what the programs left is ended and reaped all the same. Leftovers are
  // adopted a moment after their parents end: the count must hold a while.
  int held = 0;
  for (auto end = Clock::now() + seconds(10); held < 5 && Clock::now() < end;) {
    held = zombieChildren() == 1 && liveChildren() == 1 ? held + 1 : 0;
    std::this_thread::sleep_for(milliseconds(50));
  }
  bool leftoversEnded = held == 5;
  StopSweepingOrphans();
  EndOrphans();
  bool livingKept = alive(living) && liveChildren() == 1;
  siginfo_t info{};
  bool endedUnreaped = waitid(P_PID, static_cast<id_t>(ended), &info, WEXITED | WNOHANG) == 0 &&
                       info.si_pid == ended;
  kill(living, SIGKILL);
  waitpid(living, nullptr, 0);  // not to be adopted by the test process
  std::exit(leftoversEnded && livingKept && endedUnreaped ? 0 : 1);
}

// The first adoption of orphans is in the test, so it runs in a child
// process.
TEST(Orphans, ChildrenFromBeforeTheRunAreNeitherEndedNorReaped) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(runBesideChildrenFromBefore(), ::testing::ExitedWithCode(0), "");
}

// Workers answer request after request; what a request leaves behind in a
// session of its own is ended once it is answered, and a worker that ends
// while idle is reaped by the sweep, not left a zombie until the next
// request.
TEST(Orphans, WorkersLeaveNothingBehindBetweenRequests) {
  ASSERT_TRUE(AdoptOrphans());
  ::setenv("SPECPROBE_TOML_VERSION", "1.0.0", 1);  // the fake worker checks it
  const int before = liveChildren();
  {
    WorkerParser worker({"python3", "-I", fake("worker.py"), "leave-helper"}, "1.0.0");
    for (int i = 0; i < 3; ++i) {
      RunResult r = worker.Run(Clock::now() + seconds(20), "a = 1");
      ASSERT_FALSE(r.err) << r.err.text();
      EXPECT_EQ(liveChildren(), before + 1) << "after request " << i;  // the worker alone
    }
  }
  StartSweepingOrphans();
  WorkerParser worker({"python3", "-I", fake("worker.py"), "idle-exit", "0.1"}, "1.0.0");
  RunResult first = worker.Run(Clock::now() + seconds(20), "a = 1");
  ASSERT_FALSE(first.err) << first.err.text();
  const std::string proc = "/proc/" + std::to_string(first.pid);
  for (auto end = Clock::now() + seconds(10);
       access(proc.c_str(), F_OK) == 0 && Clock::now() < end;)
    std::this_thread::sleep_for(milliseconds(20));
  EXPECT_NE(access(proc.c_str(), F_OK), 0) << "the idle worker was not reaped";
  StopSweepingOrphans();
  RunResult next = worker.Run(Clock::now() + seconds(20), "a = 1");
  EXPECT_FALSE(next.err) << next.err.text();
  EXPECT_NE(next.pid, first.pid);
  worker.Stop();
  EndOrphans();
}

TEST(Orphans, MayBelongToOnlyProgramsStartedBeforeThem) {
  // 100 ticks a second: tick 250 covers 2.50 s up to 2.51 s.
  struct Case {
    unsigned long long tick;
    long long programStartNs;
    bool may;
  };
  const Case cases[] = {
      {250, 1'000'000'000, true},   // the program started well before
      {250, 2'505'000'000, true},   // within the tick: cannot tell
      {250, 2'510'000'000, true},   // at its end
      {250, 2'510'000'001, false},  // after it: not an ancestor
      {0, 20'000'000, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MayBelongTo(c.tick, 100, c.programStartNs), c.may)
        << c.tick << " " << c.programStartNs;
  // The pid of a program that ended at 2.50 s names another process only
  // when that one surely started later (it was reaped, the pid taken again).
  EXPECT_FALSE(StartedAfter(250, 100, 2'500'000'000));
  EXPECT_TRUE(StartedAfter(250, 100, 2'499'999'999));
  EXPECT_FALSE(StartedAfter(249, 100, 2'495'000'000));
}

// Stopping is for good, so it is tried in a child process.
TEST(StopAllPrograms, EndsRunningProgramsAndRefusesNewOnes) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        auto start = Clock::now();
        std::thread stopper([] {
          std::this_thread::sleep_for(milliseconds(200));
          StopAllPrograms();
        });
        RunResult r = CommandParser({fake("hostile-hang.sh")}).Run(Clock::now() + seconds(20), "");
        stopper.join();
        bool ended = r.err && Clock::now() - start < seconds(5);
        RunResult later =
            CommandParser({fake("hostile-hang.sh")}).Run(Clock::now() + seconds(20), "");
        bool refused =
            later.pid == 0 && later.err.text().find("the run was stopped") != std::string::npos;
        std::exit(ended && refused ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace probekit
