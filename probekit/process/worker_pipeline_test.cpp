#include "probekit/process/worker_pipeline.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace probekit {
namespace {

using std::chrono::seconds;

const std::string kDecoder = std::string(TOOLS_BIN_DIR) + "/specprobe-toml-decoder";

// A worker written in shell; answer LINE answers the request LINE with
// exit 0 and "{}", naming the document by its input in base64 on stderr.
WorkerParser shellWorker(const std::string& loop, Duration allowance = seconds(10)) {
  const std::string answer =
      "answer() { id=${1#*\\\"id\\\":}; id=${id%%,*}; "
      "echo \"{\\\"id\\\": $id, \\\"exit\\\": 0, \\\"stdout\\\": \\\"{}\\\"}\"; }; ";
  return WorkerParser({"/bin/sh", "-c", answer + loop}, "1.0.0", OutputLimit(1), allowance);
}

std::vector<RunResult> runAll(WorkerPipeline& pipe, const std::vector<std::string>& inputs,
                              Duration limit = seconds(20)) {
  std::vector<RunResult> out;
  for (const std::string& in : inputs) pipe.Send(in, limit);
  while (pipe.Pending() > 0) out.push_back(pipe.Receive());
  return out;
}

// Every result is the one a request sent alone gets, in the order of the
// requests, whatever the depth.
TEST(WorkerPipeline, ResultsAreThoseOfSingleRequestsInOrder) {
  const std::vector<std::string> inputs = {
      "a = 1", "a = ", "a = \"\xff\"", "[t]\nb = [1, 2]", "x = 1979-05-27", "= 3", "s = 'é'"};
  WorkerParser alone({kDecoder, "-worker"}, "1.0.0");
  std::vector<RunResult> want;
  for (const std::string& in : inputs) want.push_back(alone.Run(Clock::now() + seconds(20), in));
  alone.Stop();
  for (size_t depth : {1, 3, 8}) {
    WorkerParser worker({kDecoder, "-worker"}, "1.0.0");
    std::vector<RunResult> got;
    {
      WorkerPipeline pipe(worker, depth);
      got = runAll(pipe, inputs);
      got = runAll(pipe, inputs);  // a second round on the same worker
    }
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
      SCOPED_TRACE("depth " + std::to_string(depth) + ", input " + std::to_string(i));
      EXPECT_EQ(got[i].err.text(), want[i].err.text());
      EXPECT_EQ(got[i].output, want[i].output);
      EXPECT_EQ(got[i].outputFromStderr, want[i].outputFromStderr);
      EXPECT_FALSE(got[i].late);
      EXPECT_EQ(got[i].pid, got[0].pid);  // one worker served them all
    }
    worker.Stop();
  }
}

// A worker that reads two requests before it answers either is served: the
// second request is written before the first is answered. It may answer in
// any order.
TEST(WorkerPipeline, RequestsGoAheadAndAnswersMayComeInAnyOrder) {
  WorkerParser worker = shellWorker(
      "read l; answer \"$l\"; "
      "while read a && read b; do answer \"$b\"; answer \"$a\"; done");
  WorkerPipeline pipe(worker, 4);
  std::vector<RunResult> got = runAll(pipe, {"1", "2", "3", "4", "5"});
  ASSERT_EQ(got.size(), 5u);
  for (const RunResult& r : got) {
    EXPECT_FALSE(r.err) << r.err.text();
    EXPECT_EQ(r.output, "{}\n");
  }
}

// A worker that crashes with requests in flight costs no document its
// verdict: the document it crashed on fails as it would alone, the others
// are answered by the next worker.
TEST(WorkerPipeline, ACrashMidPipelineNamesItsDocument) {
  WorkerParser worker = shellWorker(
      "while read l; do case \"$l\" in *'\"input\":\"Y3Jhc2g=\"'*) kill -SEGV $$;; esac; "
      "answer \"$l\"; done");
  WorkerPipeline pipe(worker, 8);
  const std::vector<std::string> inputs = {"a", "b", "c", "crash", "d", "e", "crash", "f"};
  std::vector<RunResult> got = runAll(pipe, inputs);
  ASSERT_EQ(got.size(), inputs.size());
  for (size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(inputs[i]);
    if (inputs[i] == "crash") {
      EXPECT_EQ(got[i].err.text(),
                "the worker ended before it answered: signal: segmentation fault");
    } else {
      EXPECT_FALSE(got[i].err) << got[i].err.text();
      EXPECT_EQ(got[i].output, "{}\n");
    }
  }
}

// A worker that ends on its own after a few answers, having read the next
// requests ahead, fails none of them.
TEST(WorkerPipeline, AWorkerThatEndsAfterReadingAheadFailsNothing) {
  WorkerParser worker = shellWorker("read l; answer \"$l\"; read a; read b; answer \"$a\"; exit 0");
  WorkerPipeline pipe(worker, 4);
  std::vector<RunResult> got = runAll(pipe, {"1", "2", "3", "4", "5", "6", "7"});
  ASSERT_EQ(got.size(), 7u);
  for (const RunResult& r : got) EXPECT_FALSE(r.err) << r.err.text();
}

// A request's time runs from the moment the worker is done with the one
// before: a slow document is late, those after it are not, and a wrong
// answer fails the request it came for.
TEST(WorkerPipeline, LateAndBadAnswersFailTheirOwnRequest) {
  WorkerParser worker = shellWorker(
      "while read l; do case \"$l\" in *'\"input\":\"c2xvdw==\"'*) sleep 5;; "
      "*'\"input\":\"YmFk\"'*) echo 'not json'; continue;; esac; answer \"$l\"; done");
  WorkerPipeline pipe(worker, 8);
  const std::vector<std::string> inputs = {"a", "slow", "b", "c", "bad", "d"};
  std::vector<RunResult> got = runAll(pipe, inputs, seconds(2));
  ASSERT_EQ(got.size(), inputs.size());
  for (size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(inputs[i]);
    EXPECT_EQ(got[i].late, inputs[i] == "slow");
    if (inputs[i] == "slow") {
      EXPECT_EQ(got[i].err.text(), "the worker did not answer in time");
    } else if (inputs[i] == "bad") {
      EXPECT_TRUE(got[i].err.text().starts_with("the worker's answer is not valid: it is not JSON"))
          << got[i].err.text();
    } else {
      EXPECT_FALSE(got[i].err) << got[i].err.text();
    }
  }
}

}  // namespace
}  // namespace probekit
