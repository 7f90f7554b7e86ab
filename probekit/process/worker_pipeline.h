#pragma once
// Several requests in flight to one worker: the next requests are written
// while the worker answers the earlier ones, so that the worker never waits
// for the tester between two answers, and a request costs a write, a poll
// and a read, shared by the answers that come together.
//
// The results come back in the order of the requests, each the result that
// WorkerParser::Run would give for it, with late set when its answer came
// after its limit. A request's time runs from the moment it is the oldest
// one unanswered: the worker answers in turn. Answers may come in any order
// (matched by id). What goes wrong with a worker fails the oldest
// unanswered request, as it would fail a request sent alone, and the worker
// is ended; the requests after it go to the next worker. A worker that ends
// (or closes its standard output) with requests unanswered may have ended
// on its own after reading the next ones ahead: the oldest is then sent
// again alone, through WorkerParser::Run, and its rules decide.
//
// Only a worker that has answered before is sent requests ahead; without
// one, the oldest request goes through WorkerParser::Run, which starts a
// worker. What a worker leaves behind (running_programs.h) is looked for
// whenever it has answered everything it was sent, at the latest after
// kLookAfterRequests requests.

#include <cstddef>
#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "probekit/process/parser.h"
#include "probekit/process/subprocess.h"
#include "probekit/process/worker_answer.h"
#include "probekit/process/worker_parser.h"

namespace probekit {

class WorkerPipeline {
 public:
  static constexpr size_t kLookAfterRequests = 64;

  // depth: the most requests in flight at once.
  WorkerPipeline(const WorkerParser& parser, size_t depth);
  // Parks the worker.
  ~WorkerPipeline();
  WorkerPipeline(const WorkerPipeline&) = delete;
  WorkerPipeline& operator=(const WorkerPipeline&) = delete;

  // Queues a request with the time limit of its answer; it is written when
  // there is room in flight.
  void Send(std::string input, Duration limit);
  // Requests sent and not yet received.
  size_t Pending() const { return entries_.size(); }
  // The result of the oldest request sent; waits for its answer. Call it
  // only with a request pending.
  RunResult Receive();
  // Waits for the answers to the requests written and hands the worker back
  // to the parser, for WorkerParser::Run; the requests not yet written stay
  // queued.
  void Park();

 private:
  struct Entry {
    std::string input;
    Duration limit{0};
    int64_t id = 0;      // on the worker it was written to; 0 when not written
    size_t endsAt = 0;   // where its request ends in what was written to the worker
    bool alone = false;  // to be sent alone, through WorkerParser::Run
    bool done = false;
    RunResult result;
  };

  // Works until the oldest request has its result (or, parking, until no
  // request written is unanswered).
  void pump(bool parking);
  bool takeWorker();
  void assign();
  Entry* oldestUnanswered();
  void runAlone(Entry& e);
  // Reads the worker's standard output; false at its end.
  bool readAnswers();
  void answered(AnswerReader& a);
  // The oldest unanswered request fails with err (and the head of the
  // answer line read so far, for a late one); the worker is ended.
  void fail(Entry& e, Error err, bool late);
  // Ends the worker; the requests written to it and not answered are sent
  // again, the oldest alone if oldestAlone.
  void endWorker(bool oldestAlone);
  void lookForLeftovers();
  // Hands the worker back to the parser, idle.
  void handBack();

  const WorkerParser& parser_;
  size_t depth_;
  std::deque<Entry> entries_;
  subprocess::SigpipeBlock sigpipe_;

  std::unique_ptr<WorkerParser::Worker> w_;
  std::string toWrite_;                 // request bytes not yet written
  size_t written_ = 0;                  // bytes written to w_ so far
  size_t sinceLook_ = 0;                // requests written since the last look for leftovers
  std::optional<AnswerReader> reader_;  // the answer line being read
  int64_t clockFor_ = 0;                // the id of the request whose time runs
  Deadline clockFrom_;
  bool stdoutOpen_ = true;
};

}  // namespace probekit
