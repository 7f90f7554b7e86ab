/*
 * Tests CommandParser::Run against fake shell programs found through fake(): the exit protocol,
 * byte-exact input, programs that ignore or close their input, start failures, deadlines, floods,
 * signals and parallel runs. Every test starts real processes, and several rely on time bounds of
 * a few seconds. The helpers liveMember and groupAlive read /proc to check that a stopped run
 * leaves no live process in its group; the tests pass r.pid to them as the group id. openFds
 * counts this process's open descriptors to show that runs leave none open.
 */
#include <dirent.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "probekit/process/fake_programs_for_tests.h"
#include "probekit/process/parser.h"

namespace probekit {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

using testing_fakes::fake;

// Builds a fresh CommandParser with the default output limit, OutputLimit(1), and a deadline
// `limit` from now. With the default empty input, Run closes the program's standard input at once.
RunResult run(std::vector<std::string> cmd, std::string_view input = "",
              Clock::duration limit = seconds(10)) {
  return CommandParser(std::move(cmd)).Run(Clock::now() + limit, input);
}

// True while a process of the group is alive. Killed members that were
// orphaned stay zombies until init reaps them; those count as dead.
bool liveMember(int64_t pgid) {
  DIR* proc = opendir("/proc");
  // Without /proc, signal 0 sent to the negated id only probes whether the group exists; nothing
  // is delivered.
  if (!proc) return ::kill(-static_cast<pid_t>(pgid), 0) == 0;
  bool alive = false;
  // Every entry of /proc is tried, including "." and entries that are not processes; those have no
  // readable stat file and are skipped by the getline check.
  while (dirent* e = readdir(proc)) {
    std::ifstream stat(std::string("/proc/") + e->d_name + "/stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // pid (comm) state ppid pgrp ...; comm may hold spaces and parentheses.
    std::istringstream rest(line.substr(line.rfind(')') + 1));
    char state = 0;
    int64_t ppid = 0, pgrp = 0;
    rest >> state >> ppid >> pgrp;
    // Any state but 'Z' counts as alive, so a stopped or sleeping member still counts.
    if (pgrp == pgid && state != 'Z') alive = true;
  }
  closedir(proc);
  return alive;
}

// A kill takes effect a moment after it is sent.
bool groupAlive(int64_t pgid) {
  // Rechecks every 5 ms for up to 2 s and reports a survivor only if one is still seen at the end,
  // so a group that is slow to die is not taken for alive.
  for (auto end = Clock::now() + seconds(2); Clock::now() < end;) {
    if (!liveMember(pgid)) return false;
    std::this_thread::sleep_for(milliseconds(5));
  }
  return true;
}

// The count includes "." and ".." and the descriptor that opendir holds itself; only the
// difference between two counts is used, so these cancel. Returns -1 without /proc.
int openFds() {
  int n = 0;
  DIR* d = opendir("/proc/self/fd");
  if (!d) return -1;
  while (readdir(d)) ++n;
  closedir(d);
  return n;
}

TEST(CommandParser, CmdIsTheCommandLineUnchanged) {
  EXPECT_EQ(CommandParser({"my-decoder", "-v"}).Cmd(),
            (std::vector<std::string>{"my-decoder", "-v"}));
}

// out and err are the texts respond.sh writes, with backslash escapes that the script expands
// ("{}\\n" arrives as "{}\n"), and code is its exit status.
TEST(CommandParser, ExitProtocol) {
  struct Case {
    const char* out;
    const char* err;
    const char* code;
    std::string output;
    bool fromStderr;
    std::string error;  // "" for none
    std::string stderrText = "";
  } cases[] = {
      {"{}\\n", "", "0", "{}\n", false, ""},
      {"  {}\\n\\n\\n", "", "0", "{}\n", false, ""},
      {"", "", "0", "\n", false, ""},
      // Unicode white space (NBSP, ideographic space, line separator) is trimmed too.
      {"\u00a0\u3000{}\u2028\\r\\n", "", "0", "{}\n", false, ""},
      {"\u3000 \\n", "", "0", "\n", false, ""},
      // Exit 0 is an answer: standard output is the output, whatever stands
      // on standard error; that text is kept apart.
      {"{\"a\": 1}\\n", "warning: deprecated\\n", "0", "{\"a\": 1}\n", false, "",
       "warning: deprecated\n"},
      {"", "DEBUG: starting\\n", "0", "\n", false, "", "DEBUG: starting\n"},
      {"{}\\n", " \\n", "0", "{}\n", false, ""},
      {"", "", "1", "Exit 1\n", true, ""},
      {"", "bad key", "1", "bad key\nExit 1\n", true, ""},
      {"{}\\n", "line 3: bad\\n", "1", "line 3: bad\nExit 1\n", true, ""},
      {"", "", "2", "\n", false, "exit status 2"},
      {"partial\\n", "", "3", "partial\n", false, "exit status 3"},
      {"x", "panic: oops\\n", "70", "panic: oops\n", true, "exit status 70"},
  };
  // Output is trimmed and ends in one line feed, so empty output becomes "\n". Exit 1 puts
  // standard error, then "Exit 1". Exit 70 takes standard error because it holds text, while exit
  // 3 falls back to standard output.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.out) + " | " + c.err + " | exit " + c.code);
    RunResult r = run({fake("respond.sh"), c.out, c.err, c.code});
    EXPECT_GT(r.pid, 0);
    EXPECT_EQ(r.output, c.output);
    EXPECT_EQ(r.outputFromStderr, c.fromStderr);
    EXPECT_EQ(r.stderrText, c.stderrText);
    EXPECT_EQ(r.err.text(), c.error);
    EXPECT_EQ(static_cast<bool>(r.err), !c.error.empty());
  }
}

TEST(CommandParser, InputArrivesByteForByte) {
  // The explicit length of 12 keeps the NUL byte and the text after it in the input.
  std::string input("key = \"a\0b\"\n", 12);
  RunResult r = run({fake("echo-input.sh")}, input);
  EXPECT_FALSE(r.err) << r.err.text();
  EXPECT_EQ(r.output, input);

  // Larger than any pipe buffer in both directions at once.
  std::string big;
  // Builds about 6 MiB of numbered lines. With both pipes full at once, a run that only wrote or
  // only read would stall until its deadline, so the poll loop must alternate between writing and
  // reading.
  for (int i = 0; big.size() < (size_t{6} << 20); ++i) big += "line " + std::to_string(i) + "\n";
  r = run({fake("echo-input.sh")}, big);
  EXPECT_FALSE(r.err) << r.err.text();
  // EXPECT_TRUE on == rather than EXPECT_EQ, so a failure prints the size and not megabytes of
  // text.
  EXPECT_TRUE(r.output == big) << "output of " << r.output.size() << " bytes";
}

TEST(CommandParser, ProgramThatIgnoresOrClosesItsInput) {
  // The writes meet a closed pipe: that must neither kill the tester
  // (SIGPIPE) nor fail the run.
  std::string big(size_t{8} << 20, 'x');
  // respond.sh never reads its input and close-stdin.sh closes it. Either way the 8 MiB cannot all
  // be written, yet the run must end well within 5 s and still give "{}\n".
  for (const std::vector<std::string>& cmd :
       {std::vector<std::string>{fake("respond.sh"), "{}\\n", "", "0"},
        std::vector<std::string>{fake("close-stdin.sh")}}) {
    auto start = Clock::now();
    RunResult r = run(cmd, big);
    EXPECT_FALSE(r.err) << r.err.text();
    EXPECT_EQ(r.output, "{}\n");
    EXPECT_LT(Clock::now() - start, seconds(5));
  }
}

TEST(CommandParser, FoundOnThePath) {
  std::string old = getenv("PATH") ? getenv("PATH") : "";
  // PATH is restored right after the run, before any check, so later tests see the old search
  // path.
  setenv("PATH", (std::string(E2E_DIR) + "/fake:" + old).c_str(), 1);
  RunResult r = run({"respond.sh", "from the path", "", "0"});
  setenv("PATH", old.c_str(), 1);
  EXPECT_FALSE(r.err) << r.err.text();
  EXPECT_EQ(r.output, "from the path\n");
}

TEST(CommandParser, ProgramThatCannotStart) {
  // A name missing from PATH, a missing absolute path, a directory and an empty command: each must
  // give an error, pid 0 and the output "\n".
  for (const std::vector<std::string>& cmd :
       {std::vector<std::string>{"specprobe-no-such-decoder", "-v"},
        std::vector<std::string>{"/nonexistent/decoder"},
        std::vector<std::string>{std::string(E2E_DIR) + "/fake"},  // a directory
        std::vector<std::string>{}}) {
    RunResult r = run(cmd, "a = 1\n");
    SCOPED_TRACE(r.err.text());
    EXPECT_EQ(r.pid, 0);
    EXPECT_EQ(r.output, "\n");
    EXPECT_FALSE(r.outputFromStderr);
    EXPECT_TRUE(r.err);
  }
  EXPECT_EQ(run({"specprobe-no-such-decoder"}).err.text(),
            "exec: \"specprobe-no-such-decoder\": executable file not found in $PATH");
}

TEST(CommandParser, DeadlineAlreadyPassedStartsNothing) {
  // The pid in the name keeps parallel test processes apart; the unlink stops a leftover file from
  // failing the check.
  std::string marker = ::testing::TempDir() + "/specprobe-started-" + std::to_string(getpid());
  ::unlink(marker.c_str());
  RunResult r =
      CommandParser({"sh", "-c", "touch " + marker}).Run(Clock::now() - milliseconds(1), "");
  EXPECT_EQ(r.pid, 0);
  EXPECT_EQ(r.output, "\n");
  EXPECT_TRUE(r.err);
  struct stat st;
  EXPECT_NE(::stat(marker.c_str(), &st), 0) << "the program was started";
}

TEST(CommandParser, KilledAtTheDeadlineWithWhatItStarted) {
  auto start = Clock::now();
  // Bounded below by the 100 ms deadline and above by 2 s. groupAlive then checks that the
  // processes the script started died with it.
  RunResult r = run({fake("hostile-hang.sh")}, "a = 1\n", milliseconds(100));
  auto took = Clock::now() - start;
  EXPECT_GE(took, milliseconds(100));
  EXPECT_LT(took, seconds(2));
  EXPECT_GT(r.pid, 0);
  EXPECT_TRUE(r.err);  // the caller turns it into the timeout text
  EXPECT_FALSE(groupAlive(r.pid)) << "the shell's sleep survived";
}

TEST(CommandParser, ChildHoldingThePipesDoesNotHangTheRun) {
  auto start = Clock::now();
  // The deadline is 20 s, but the run must end within 3 s: once the program has exited, reading
  // stops kPipeGrace later even though its grandchild still holds the pipes. The exit status
  // decides the result, so there is no error.
  RunResult r = run({fake("hostile-grandchild.sh")}, "", seconds(20));
  EXPECT_LT(Clock::now() - start, seconds(3));
  EXPECT_FALSE(r.err) << r.err.text();
  EXPECT_EQ(r.output, "{}\n");
  EXPECT_FALSE(groupAlive(r.pid));
}

TEST(CommandParser, FloodIsStoppedAtItsLimit) {
  struct Case {
    size_t limit;
    const char* text;
  } cases[] = {{size_t{16} << 20, "exceeded 16 MiB"}, {size_t{512} << 10, "exceeded 512 KiB"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto start = Clock::now();
    RunResult r =
        CommandParser({fake("hostile-flood.sh")}, c.limit).Run(Clock::now() + seconds(60), "");
    EXPECT_LT(Clock::now() - start, seconds(30));
    EXPECT_GT(r.pid, 0);
    ASSERT_TRUE(r.err);
    EXPECT_NE(r.err.text().find(c.text), std::string::npos) << r.err.text();
    EXPECT_LE(r.output.size(), kKeptText + 1);
    EXPECT_EQ(r.output.substr(0, 12), "flood\nflood\n");
  }
}

TEST(CommandParser, StoppedAtTheDeadlineKeepsTheStartOfItsOutput) {
  // The run is stopped at its 300 ms deadline, not by the limit, and its output is still cut to
  // its start.
  RunResult r = run({fake("hostile-flood.sh")}, "", milliseconds(300));
  EXPECT_TRUE(r.err);
  EXPECT_LE(r.output.size(), kKeptText + 1);
  EXPECT_EQ(r.output.substr(0, 12), "flood\nflood\n");
}

TEST(CommandParser, DeathBySignal) {
  RunResult r = run({fake("hostile-signal.sh"), "SEGV"});
  // rfind with position 0 is a starts-with test.
  EXPECT_EQ(r.err.text().rfind("signal: segmentation fault", 0), 0u) << r.err.text();
}

TEST(CommandParser, ParallelRunsKeepTheirOwnPipes) {
  // Counted before any thread starts and compared after all 81 runs (8 threads of 10, plus one
  // killed at its deadline), so any pipe or pidfd left open shows up.
  int before = openFds();
  std::vector<std::thread> threads;
  // Each thread writes only its own slot, so no lock is needed.
  std::vector<int> bad(8, 0);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([t, &bad] {
      for (int i = 0; i < 10; ++i) {
        std::string input = "thread " + std::to_string(t) + " run " + std::to_string(i) + "\n";
        RunResult r = run({fake("echo-input.sh")}, input);
        if (r.err || r.output != input) ++bad[t];
      }
    });
  }
  // One run killed at its deadline among them.
  threads.emplace_back([] { run({fake("hostile-hang.sh")}, "", milliseconds(500)); });
  for (std::thread& t : threads) t.join();
  for (int t = 0; t < 8; ++t) EXPECT_EQ(bad[t], 0) << "thread " << t;
  EXPECT_EQ(openFds(), before);
}

TEST(TimeoutError, NamesTheLimit) {
  EXPECT_EQ(timeoutError(seconds(1)).text(),
            "command timed out after 1s; increase -timeout if this isn't an infinite loop or "
            "pathological behaviour");
  // The 29 characters cover "command timed out after 1.5s;", which checks the fractional
  // formatting without repeating the advice.
  EXPECT_EQ(timeoutError(milliseconds(1500)).text().substr(0, 29), "command timed out after 1.5s;");
}

}  // namespace
}  // namespace probekit
