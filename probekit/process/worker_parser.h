#pragma once
// Programs under test as workers: started once per concurrent caller and sent
// one request per test (see worker_parser.cpp for the protocol).

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "probekit/process/parser.h"

namespace probekit {

class SweepHook;

// How much longer than the time limit a worker that was just started may
// take for its first answer: the time to load an interpreter or a virtual
// machine is not charged to the first test.
constexpr Duration kWorkerStartAllowance = std::chrono::seconds(10);

// How long workers have at the end of a run, once their input is closed, to
// end on their own (writing coverage, say) before they are killed.
constexpr Duration kWorkerStopGrace = std::chrono::seconds(2);

class WorkerParser : public Parser {
 public:
  // version is sent with every request; an answer whose "stdout" or
  // "stderr" is longer than outputLimit bytes is refused (OutputLimit in
  // memory_budget.h). startAllowance is for tests.
  WorkerParser(std::vector<std::string> cmd, std::string version,
               size_t outputLimit = OutputLimit(1),
               Duration startAllowance = kWorkerStartAllowance);
  ~WorkerParser() override;
  WorkerParser(const WorkerParser&) = delete;
  WorkerParser& operator=(const WorkerParser&) = delete;

  std::vector<std::string> Cmd() const override { return cmd_; }
  RunResult Run(Deadline deadline, std::string_view input) const override;
  std::string TakeStderr(int64_t pid) const override;
  Error CheckStart() const override;
  bool Persistent() const override { return true; }
  void EndInput() const override;
  void Stop() const override;

  struct Worker;

  // Standard error of a worker: its last bytes, and how many came before.
  struct StderrTail {
    std::string text;
    size_t dropped = 0;
    void append(std::string_view more);
    std::string show() const;
  };

 private:
  // Before a new worker starts: waits (adding to waited) while the first
  // requests still out decide whether workers answer at all; true when they
  // do not and the run is to stop.
  bool waitForFirstAnswers(Duration& waited) const;

  std::vector<std::string> cmd_;
  std::string version_;
  std::string versionJSON_;  // as a JSON string, for the requests
  size_t outputLimit_;
  Duration startAllowance_;
  mutable std::mutex mu_;  // guards the members below
  mutable std::vector<std::unique_ptr<Worker>> idle_;
  mutable std::map<int64_t, StderrTail> stderr_;  // by pid, until shown
  // Workers whose first request went unanswered, or is still out, and
  // whether any answered its first request.
  mutable int firstLate_ = 0;
  mutable int firstPending_ = 0;
  mutable bool firstAnswered_ = false;
  mutable std::condition_variable firstDone_;
  mutable bool inputEnded_ = false;  // EndInput was called, at inputEndedAt_
  mutable Deadline inputEndedAt_;

  // For a pipeline of requests (worker_pipeline.h) as for Run: an idle
  // worker, which has answered before, or none; a worker handed back idle;
  // what a worker wrote on standard error outside its answers, kept by pid
  // until it is shown with a failure or taken.
  friend class WorkerPipeline;
  std::unique_ptr<Worker> takeIdle() const;
  void keepIdle(std::unique_ptr<Worker> w) const;
  void keepStderr(int64_t pid, const StderrTail& more) const;
  StderrTail takeStderrTail(int64_t pid) const;

  // Ends the idle workers that have ended, so that none waits as a zombie
  // until the next request; called by the sweep during the run.
  void reapEndedIdle() const;
  std::unique_ptr<SweepHook> reaper_;  // last: it goes first
};

}  // namespace probekit
