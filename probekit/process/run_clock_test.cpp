#include "probekit/process/run_clock.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

extern char** environ;

namespace probekit {
namespace {

constexpr int64_t kMs = 1'000'000;

TEST(StopSkipper, CountsOnlyTheTimeTheProcessRan) {
  // Steps on one clock, in milliseconds: r reads (with the beat running or
  // not), p pauses, c continues.
  struct Step {
    char op;
    int64_t mono;
    bool beating;
    int64_t want;  // the clock after the step
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"reads count as they come",
       {{'r', 1000, true, 1000}, {'r', 1500, true, 1500}, {'r', 2400, true, 2400}}},
      {"a gap longer than the stall is a stop: none of it counts",
       {{'r', 1000, true, 1000},
        {'r', 1100, true, 1100},
        {'r', 4100, true, 1100},
        {'r', 4200, true, 1200}}},
      {"without the beat a long gap is only a long wait",
       {{'r', 1000, false, 1000}, {'r', 4000, false, 4000}}},
      {"a pause stands the clock still, however long, and reads do not move it",
       {{'r', 1000, true, 1000},
        {'p', 1200, true, 1200},
        {'r', 5000, true, 1200},
        {'c', 9000, true, 1200},
        {'r', 9050, true, 1250}}},
      {"a second pause or continue changes nothing",
       {{'p', 1000, true, 1000},
        {'p', 2000, true, 1000},
        {'c', 3000, true, 1000},
        {'c', 4000, true, 2000}}},
  };
  for (const Case& c : cases) {
    StopSkipper clock;
    int n = 0;
    for (const Step& s : c.steps) {
      if (s.op == 'p') clock.pause(s.mono * kMs);
      if (s.op == 'c') clock.resume(s.mono * kMs);
      EXPECT_EQ(clock.read(s.mono * kMs, s.beating), s.want * kMs) << c.name << ", step " << n;
      ++n;
    }
  }
}

// Has this process stopped by SIGSTOP for two seconds; exits 0 when the run
// clock did not count the stop.
[[noreturn]] void stopForTwoSeconds() {
  // A session of its own: its process group is orphaned from the start, so
  // that no change around it brings the SIGHUP and SIGCONT that the kernel
  // sends to a group that becomes orphaned while stopped.
  setsid();
  StartRunClockBeat();
  auto counted = RunClock::now();
  auto passed = std::chrono::steady_clock::now();
  const char* argv[] = {"sh", "-c", "kill -STOP $PPID; sleep 2; kill -CONT $PPID", nullptr};
  pid_t helper = 0;
  if (posix_spawnp(&helper, "sh", nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
    std::exit(2);
  waitpid(helper, nullptr, 0);
  bool stopped = std::chrono::steady_clock::now() - passed >= std::chrono::seconds(2);
  bool notCounted = RunClock::now() - counted < kRunClockStall;
  StopRunClockBeat();
  std::exit(stopped && notCounted ? 0 : 1);
}

// A stop by SIGSTOP, which cannot be caught, is found by the beat. The test
// stops the whole process, so it runs in a child process.
TEST(RunClock, ASigstopOfTheWholeProcessDoesNotCount) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(stopForTwoSeconds(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace probekit
