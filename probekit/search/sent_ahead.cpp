#include "probekit/search/sent_ahead.h"

#include "probekit/process/worker_parser.h"

namespace probekit::search {

SentAhead::SentAhead(const Parser* decoder, const Parser* encoder, size_t depth) {
  decoder_.parser = decoder;
  encoder_.parser = encoder;
  bool allWorkers = true;
  for (Lane* l : {&decoder_, &encoder_}) {
    if (!l->parser) continue;
    if (const auto* w = dynamic_cast<const WorkerParser*>(l->parser))
      l->pipe = std::make_unique<WorkerPipeline>(*w, depth);
    else
      allWorkers = false;
  }
  // A program run once per document is not run ahead: one at a time.
  depth_ = allWorkers ? std::max<size_t>(1, depth) : 1;
}

void SentAhead::Send(uint64_t index, bool encoder, std::string input, Duration limit) {
  Lane& l = lane(encoder);
  if (l.pipe) l.pipe->Send(input, limit);
  l.inputs.push_back(std::move(input));
  order_.emplace_back(index, encoder);
}

Answered SentAhead::Take() {
  Answered a;
  a.index = order_.front().first;
  a.encoder = order_.front().second;
  order_.pop_front();
  Lane& l = lane(a.encoder);
  a.input = std::move(l.inputs.front());
  l.inputs.pop_front();
  if (l.pipe) a.result = l.pipe->Receive();
  return a;
}

std::deque<uint64_t> SentAhead::Drop() {
  // The answers are not waited for: the pipelines end with the search.
  std::deque<uint64_t> dropped;
  for (const auto& [index, encoder] : order_) dropped.push_back(index);
  order_.clear();
  decoder_.inputs.clear();
  encoder_.inputs.clear();
  return dropped;
}

void SentAhead::Park() {
  for (Lane* l : {&decoder_, &encoder_})
    if (l->pipe) l->pipe->Park();
}

RunResult AnsweredParser::Run(Deadline deadline, std::string_view input) const {
  if (!result_) return p_.Run(deadline, input);
  RunResult r = std::move(*result_);
  result_.reset();
  return r;
}

}  // namespace probekit::search
