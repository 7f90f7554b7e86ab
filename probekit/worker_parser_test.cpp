#include "probekit/worker_parser.h"

#include <signal.h>

#include <gtest/gtest.h>

#include <string>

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

// A program that cannot be started is said once for the whole run.
TEST(WorkerParser, StartErrorIsKept) {
  WorkerParser worker({"/nonexistent/worker"}, "1.0.0");
  EXPECT_FALSE(worker.StartError());
  RunResult r = worker.Run(Clock::now() + seconds(5), "a = 1");
  EXPECT_EQ(r.pid, 0);
  EXPECT_EQ(r.err.text(), "exec: \"/nonexistent/worker\": no such file or directory");
  EXPECT_EQ(worker.StartError().text(), "no such file or directory");
}

}  // namespace
}  // namespace probekit
