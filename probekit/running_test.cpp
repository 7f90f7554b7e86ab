/*
 * Tests how running a command deals with processes that outlive it, and with a global stop.
 * liveChildren counts this process's non-zombie children from /proc, so the orphan test can see
 * the processes that get reparented to it. The stop test runs its body in a death-test child.
 */
#include "probekit/running.h"

#include <dirent.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "probekit/parser.h"

namespace probekit {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// Path of a script in the fake directory under the E2E_DIR macro.
std::string fake(const std::string& name) {
  return std::string(E2E_DIR) + "/fake/" + name;
}

// The number of live (not zombie) children of this process.
int liveChildren() {
  int n = 0;
  DIR* proc = opendir("/proc");
  while (dirent* e = proc ? readdir(proc) : nullptr) {
    std::ifstream stat(std::string("/proc/") + e->d_name + "/stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // The comm field in parentheses may hold spaces or ')', so parsing starts after the last ')':
    // first the state letter, then the parent pid. Entries that are not processes yield no stat
    // line and are skipped by the getline check.
    std::istringstream rest(line.substr(line.rfind(')') + 1));
    char state = 0;
    long ppid = 0;
    rest >> state >> ppid;
    // Zombies are left out: an exited but unreaped child no longer runs.
    if (ppid == getpid() && state != 'Z') ++n;
  }
  if (proc) closedir(proc);
  return n;
}

TEST(Orphans, WhatAProgramLeftInSessionsOfItsOwnIsEnded) {
  // AdoptOrphans must succeed before the run, so that what the script leaves behind can become
  // children of this process.
  ASSERT_TRUE(AdoptOrphans());
  RunResult r = CommandParser({fake("hostile-setsid.sh")}).Run(Clock::now() + seconds(10), "");
  EXPECT_FALSE(r.err) << r.err.text();
  // The session leaders it left behind are adopted once their parents end.
  for (auto end = Clock::now() + seconds(2); liveChildren() < 2 && Clock::now() < end;)
    std::this_thread::sleep_for(milliseconds(10));
  // At least two must be live before EndOrphans, which is expected to return how many it ended.
  EXPECT_GE(liveChildren(), 2);
  EXPECT_GE(EndOrphans(), 2u);
  // After ending them none is live, and a second call finds nothing left to end.
  EXPECT_EQ(liveChildren(), 0);
  EXPECT_EQ(EndOrphans(), 0u);
}

// Stopping is for good, so it is tried in a child process.
TEST(StopAllPrograms, EndsRunningProgramsAndRefusesNewOnes) {
  // The statement starts a thread, so the child is run as a fresh execution of the test binary
  // rather than a plain fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child exits 0 only if two things hold. The hanging run must end with an error well inside
  // its 20-second deadline. A later run must then be refused, with pid 0 and "the run was stopped"
  // in its error.
  EXPECT_EXIT(
      {
        auto start = Clock::now();
        std::thread stopper([] {
          // The delay lets Run start the script before the stop comes.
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
