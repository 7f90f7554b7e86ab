#pragma once
// A running worker and the pieces of the worker protocol that the two ways
// of talking to one share: a request at a time (worker_parser.cpp) and
// several requests in flight (worker_pipeline.cpp). Internal to probekit.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "probekit/error.h"
#include "probekit/process/subprocess.h"
#include "probekit/process/worker_answer.h"
#include "probekit/process/worker_parser.h"

namespace probekit {

struct WorkerParser::Worker {
  subprocess::Spawned proc;
  subprocess::Fd pidfd;
  std::string out;       // standard output read but not yet taken as an answer
  int64_t requests = 0;  // sent so far; the next request's id is one more
  bool exited = false;
};

namespace worker_process {

// Without pidfds the end of a worker is checked this often.
inline constexpr auto kExitPoll = std::chrono::milliseconds(10);
// How much of a bad answer its failure text quotes.
inline constexpr size_t kQuotedAnswer = 300;

// The request line: {"id":7,"toml":"1.0.0","input":"..."} and a line feed;
// versionJSON is the version as a JSON string.
std::string requestLine(int64_t id, std::string_view versionJSON, std::string_view input);

// Reads all that is there without blocking, keeping the tail. False at the
// end of the stream.
bool drainTail(const subprocess::Fd& fd, WorkerParser::StderrTail& tail);

// "exit status 3" or "signal: segmentation fault", also for codes 0 and 1.
std::string endText(int status);

// Why a complete answer line does not answer request id.
Error checkAnswer(const AnswerReader& a, int64_t id);

}  // namespace worker_process
}  // namespace probekit
