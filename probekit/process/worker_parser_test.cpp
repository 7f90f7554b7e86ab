#include "probekit/process/worker_parser.h"

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace probekit {
namespace {

using std::chrono::seconds;

const std::string kDecoder = std::string(TOOLS_BIN_DIR) + "/specprobe-toml-decoder";

// One worker answers request after request, and the run's end ends it.
TEST(WorkerParser, ServesRequestsUntilStopped) {
  WorkerParser worker({kDecoder, "-worker"}, "1.0.0");
  RunResult accepted = worker.Run(Clock::now() + seconds(20), "a = 1");
  ASSERT_FALSE(accepted.err) << accepted.err.text();
  EXPECT_EQ(accepted.output,
            "{\n  \"a\": {\n    \"type\": \"integer\",\n    \"value\": \"1\"\n  }\n}\n");
  EXPECT_FALSE(accepted.outputFromStderr);
  EXPECT_EQ(accepted.grace, kWorkerStartAllowance);  // its first request

  // Bytes that are not UTF-8 reach it whole (base64); it rejects them.
  RunResult rejected = worker.Run(Clock::now() + seconds(20), "a = \"\xff\"");
  ASSERT_FALSE(rejected.err) << rejected.err.text();
  EXPECT_EQ(rejected.pid, accepted.pid);
  EXPECT_TRUE(rejected.outputFromStderr);
  EXPECT_TRUE(rejected.output.ends_with("\nExit 1\n")) << rejected.output;
  EXPECT_EQ(rejected.grace.count(), 0);

  worker.Stop();
  EXPECT_NE(::kill(static_cast<pid_t>(accepted.pid), 0), 0);  // ended and reaped
  RunResult again = worker.Run(Clock::now() + seconds(20), "b = 2");
  EXPECT_FALSE(again.err);
  EXPECT_NE(again.pid, accepted.pid);
}

// A worker that cannot be started fails no test: the run stops.
TEST(WorkerParser, CannotStartStopsTheRun) {
  WorkerParser worker({"/nonexistent/worker"}, "1.0.0");
  RunResult r = worker.Run(Clock::now() + seconds(5), "a = 1");
  EXPECT_EQ(r.pid, 0);
  EXPECT_EQ(r.halt, RunResult::Halt::CannotStart);
  EXPECT_EQ(r.err.text(), "no such file or directory");
}

// A worker written in shell: it answers as the script says.
std::vector<std::string> shellWorker(const std::string& script) {
  return {"/bin/sh", "-c", script};
}

// A worker that ends after an answer, before it reads the next request, has
// failed nothing: the request goes to a new worker, however it ended.
TEST(WorkerParser, RequestUnreadByAnEndingWorkerGoesToANewOne) {
  for (const char* ending : {"echo recycling >&2; exit 0", "kill -SEGV $$", "exit 3"}) {
    WorkerParser worker(shellWorker(std::string("read l; echo '{\"id\": 1, \"exit\": 1}'; ") +
                                    "sleep 0.2; " + ending),
                        "1.0.0");
    RunResult first = worker.Run(Clock::now() + seconds(20), "a = 1");
    ASSERT_FALSE(first.err) << first.err.text();
    RunResult second = worker.Run(Clock::now() + seconds(20), "a = 1");
    EXPECT_FALSE(second.err) << ending << ": " << second.err.text();
    EXPECT_EQ(second.output, "Exit 1\n");
    EXPECT_NE(second.pid, first.pid);
    worker.Stop();
  }
}

// Only a worker that read the request fails its test by ending.
TEST(WorkerParser, AWorkerThatEndsAfterReadingFailsThatTest) {
  WorkerParser worker(shellWorker("read l; echo '{\"id\": 1, \"exit\": 1}'; read l; exit 3"),
                      "1.0.0");
  ASSERT_FALSE(worker.Run(Clock::now() + seconds(20), "a = 1").err);
  RunResult r = worker.Run(Clock::now() + seconds(20), "a = 1");
  EXPECT_EQ(r.err.text(), "the worker ended before it answered: exit status 3");
}

// An extra answer, or one for a request that has not come yet, answers
// nothing that was asked: the next test sent to that worker fails, and the
// worker after it starts clean.
TEST(WorkerParser, OutputThatNobodyAskedFor) {
  WorkerParser worker(shellWorker("read l; printf '%s\\n%s\\n' '{\"id\": 1, \"exit\": 1}' "
                                  "'{\"id\": 2, \"exit\": 0, \"stdout\": \"{}\"}'; read l; "
                                  "echo '{\"id\": 2, \"exit\": 1}'; read l"),
                      "1.0.0");
  RunResult first = worker.Run(Clock::now() + seconds(20), "a = 1");
  ASSERT_FALSE(first.err) << first.err.text();
  RunResult second = worker.Run(Clock::now() + seconds(20), "a = 1");
  EXPECT_EQ(second.err.text(),
            "the worker wrote on standard output when no request was waiting: "
            "\"{\\\"id\\\": 2, \\\"exit\\\": 0, \\\"stdout\\\": \\\"{}\\\"}\\n\"; "
            "the worker was stopped");
  RunResult third = worker.Run(Clock::now() + seconds(20), "a = 1");
  EXPECT_FALSE(third.err) << third.err.text();
  EXPECT_NE(third.pid, first.pid);
}

// Workers that never answer their first request stop the run at the second
// one, unless a worker has answered its first.
TEST(WorkerParser, UnansweredFirstRequestsStopTheRun) {
  const Duration allowance = std::chrono::milliseconds(100);
  WorkerParser silent(shellWorker("exec sleep 30"), "1.0.0", OutputLimit(1), allowance);
  RunResult first = silent.Run(Clock::now() + std::chrono::milliseconds(50), "a = 1");
  EXPECT_TRUE(first.firstRequest);
  EXPECT_EQ(first.grace, allowance);
  EXPECT_EQ(first.halt, RunResult::Halt::None);
  RunResult second = silent.Run(Clock::now() + std::chrono::milliseconds(50), "a = 1");
  EXPECT_EQ(second.halt, RunResult::Halt::NoFirstAnswers);
  EXPECT_NE(second.pid, first.pid);

  // The first worker answers its first request, then never again; the
  // workers after it never answer.
  char dir[] = "/tmp/worker-first-XXXXXX";
  ASSERT_NE(::mkdtemp(dir), nullptr);
  WorkerParser once(shellWorker(std::string("if mkdir ") + dir +
                                "/once; then read l; echo '{\"id\": 1, \"exit\": 1}'; fi; "
                                "exec sleep 30"),
                    "1.0.0", OutputLimit(1), allowance);
  ASSERT_FALSE(once.Run(Clock::now() + seconds(20), "a = 1").err);
  for (int i = 0; i < 3; ++i) {
    RunResult r = once.Run(Clock::now() + std::chrono::milliseconds(50), "a = 1");
    EXPECT_EQ(r.err.text(), "the worker did not answer in time");
    EXPECT_EQ(r.firstRequest, i > 0);
    EXPECT_EQ(r.halt, RunResult::Halt::None);
  }
  once.Stop();
  ::rmdir((std::string(dir) + "/once").c_str());
  ::rmdir(dir);
}

// At the end of a run a worker's input closes, and it may finish what it
// does on the way out before it is ended.
TEST(WorkerParser, StopLetsWorkersEndOnTheirOwn) {
  char dir[] = "/tmp/worker-stop-XXXXXX";
  ASSERT_NE(::mkdtemp(dir), nullptr);
  const std::string done = std::string(dir) + "/done";
  WorkerParser worker(shellWorker("read l; echo '{\"id\": 1, \"exit\": 1}'; cat >/dev/null; "
                                  "sleep 0.2; echo done >" +
                                  done),
                      "1.0.0");
  ASSERT_FALSE(worker.Run(Clock::now() + seconds(20), "a = 1").err);
  worker.EndInput();
  worker.Stop();
  std::ifstream in(done);
  std::string text;
  std::getline(in, text);
  EXPECT_EQ(text, "done");
  ::unlink(done.c_str());
  ::rmdir(dir);
}

}  // namespace
}  // namespace probekit
