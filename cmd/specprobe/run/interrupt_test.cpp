#include "cmd/specprobe/run/interrupt.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <new>
#include <string>
#include <thread>

#include "probekit/process/parser.h"

namespace specprobe {
namespace {

using namespace std::chrono_literals;

// An allocation failure on any thread ends the running programs and then the
// process with a clear error, not an abort.
TEST(EndProgramsOnTerminate, OutOfMemoryEndsTheProgramsFirst) {
  // Forked, not run again: the child must see the same file name.
  GTEST_FLAG_SET(death_test_style, "fast");
  std::string pidFile = "/tmp/specprobe-terminate-" + std::to_string(getpid());
  std::remove(pidFile.c_str());
  EXPECT_EXIT(
      {
        endProgramsOnTerminate("specprobe");
        std::thread runner([&] {
          probekit::CommandParser({"/bin/sh", "-c", "echo $$ >" + pidFile + "; exec sleep 60"})
              .Run(probekit::Clock::now() + 60s, "");
        });
        for (int i = 0; i < 500 && std::ifstream(pidFile).peek() == EOF; ++i)
          std::this_thread::sleep_for(10ms);
        std::thread([] { throw std::bad_alloc(); }).join();
      },
      ::testing::ExitedWithCode(1), "^specprobe: out of memory\n$");
  pid_t program = 0;
  std::ifstream(pidFile) >> program;
  std::remove(pidFile.c_str());
  ASSERT_GT(program, 0);
  // Gone, or a zombie that nobody reaps in a container.
  std::string state;
  std::ifstream stat("/proc/" + std::to_string(program) + "/stat");
  std::string line;
  if (std::getline(stat, line)) state = line.substr(line.rfind(')') + 2, 1);
  EXPECT_TRUE(state.empty() || state == "Z") << "the program is still " << state;
}

}  // namespace
}  // namespace specprobe
