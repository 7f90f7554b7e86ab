#pragma once
// Documents sent ahead of their judging. A worker gets the next documents of
// a search slot while the answer to the first one is judged, so that the
// library and the search work at the same time and a request costs a few
// system calls (process/worker_pipeline.h). A program run once per document
// is run when its document is judged, one document at a time, as before.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "probekit/process/parser.h"
#include "probekit/process/worker_pipeline.h"

namespace probekit::search {

// How many documents a slot keeps in flight to a worker.
inline constexpr size_t kSentAhead = 8;

// What a program answered to one document (or tree) sent ahead.
struct Answered {
  uint64_t index = 0;
  bool encoder = false;
  std::string input;
  std::optional<RunResult> result;  // none: the program runs when it is judged
};

class SentAhead {
 public:
  // Either parser may be null (not in the search).
  SentAhead(const Parser* decoder, const Parser* encoder, size_t depth = kSentAhead);
  // Whether another document may be sent now.
  bool Room() const { return order_.size() < depth_; }
  bool Empty() const { return order_.empty(); }
  void Send(uint64_t index, bool encoder, std::string input, Duration limit);
  // The oldest document sent, with its answer; waits for it.
  Answered Take();
  // The documents still sent ahead, in order, given up without their
  // answers; call it only at the end.
  std::deque<uint64_t> Drop();
  // Hands the workers back to their parsers: call it before a parser is
  // called directly (a time-out tried again, a reduction).
  void Park();

 private:
  struct Lane {
    const Parser* parser = nullptr;
    std::unique_ptr<WorkerPipeline> pipe;  // for a worker
    std::deque<std::string> inputs;        // for a program run once
  };
  Lane& lane(bool encoder) { return encoder ? encoder_ : decoder_; }

  Lane decoder_, encoder_;
  size_t depth_;
  std::deque<std::pair<uint64_t, bool>> order_;  // index and lane, as sent
};

// The parser of a document sent ahead, for the judge: its one run gives the
// result taken ahead (or runs the program, when there is none); everything
// else goes to the program's parser.
class AnsweredParser : public Parser {
 public:
  AnsweredParser(const Parser& p, std::optional<RunResult> result)
      : p_(p), result_(std::move(result)) {}
  std::vector<std::string> Cmd() const override { return p_.Cmd(); }
  RunResult Run(Deadline deadline, std::string_view input) const override;
  std::string TakeStderr(int64_t pid) const override { return p_.TakeStderr(pid); }
  Error CheckStart() const override { return p_.CheckStart(); }
  bool Persistent() const override { return p_.Persistent(); }

 private:
  const Parser& p_;
  mutable std::optional<RunResult> result_;
};

}  // namespace probekit::search
