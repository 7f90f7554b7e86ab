/*
 * Serves a queue of requests to one idle worker, several in flight at once, with pump as the
 * single loop that does all the work. Each turn, assign turns queued entries into request lines in
 * toWrite_, the bytes are written as the pipe takes them, and poll waits on stdout, stdin, stderr
 * and the pidfd until the oldest unanswered request's deadline. readAnswers feeds stdout to an
 * AnswerReader and answered matches each line to its entry by id. Any fault goes through fail or
 * endWorker, which clear the ids of the unanswered entries so they are written again to the next
 * worker. An entry marked alone, or one found when no idle worker is left, goes through
 * WorkerParser::Run.
 */
#include "probekit/process/worker_pipeline.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "probekit/process/memory_budget.h"
#include "probekit/process/running_programs.h"
#include "probekit/process/start_check.h"
#include "probekit/process/worker_process.h"
#include "probekit/text/cut_text.h"
#include "probekit/text/quote.h"

namespace probekit {

using namespace subprocess;
using namespace worker_process;

WorkerPipeline::WorkerPipeline(const WorkerParser& parser, size_t depth)
    : parser_(parser), depth_(std::max<size_t>(1, depth)) {}

WorkerPipeline::~WorkerPipeline() {
  // Parking first means that, once the worker is idle again, no answer to a request written here
  // is left in its pipe for a later Run to read.
  Park();
}

void WorkerPipeline::Send(std::string input, Duration limit) {
  Entry e;
  e.input = std::move(input);
  e.limit = limit;
  entries_.push_back(std::move(e));
}

RunResult WorkerPipeline::Receive() {
  // Receive must be called only while an entry is queued, since front() is read after pump
  // returns.
  pump(false);
  RunResult r = std::move(entries_.front().result);
  entries_.pop_front();
  return r;
}

void WorkerPipeline::Park() {
  pump(true);
  handBack();
}

void WorkerPipeline::handBack() {
  if (!w_) return;
  const pid_t pid = w_->proc.pid;
  // A line begun and not ended answers nothing that was asked: the next
  // request sent to this worker fails with it, as it would alone.
  if (reader_ && reader_->size() > 0) w_->out += reader_->head();
  ProgramIdle(pid);
  parser_.keepIdle(std::move(w_));
  reader_.reset();
  toWrite_.clear();
}

WorkerPipeline::Entry* WorkerPipeline::oldestUnanswered() {
  for (Entry& e : entries_)
    if (!e.done && e.id != 0) return &e;
  return nullptr;
}

bool WorkerPipeline::takeWorker() {
  for (;;) {
    w_ = parser_.takeIdle();
    if (!w_) return false;
    // Workers that ended while idle are reaped and their stderr dropped, and the loop tries the
    // next idle worker.
    if (!hasExited(w_->proc.pid)) break;
    // It ended while idle, between two requests: nothing of ours is lost.
    Error ignored;
    endProgram(w_->proc.pid, true, ignored);
    parser_.takeStderrTail(w_->proc.pid);
  }
  ProgramBusy(w_->proc.pid);
  // These counters belong to one worker, because endsAt offsets are positions in the byte stream
  // written to w_.
  written_ = 0;
  sinceLook_ = 0;
  clockFor_ = 0;
  stdoutOpen_ = true;
  return true;
}

void WorkerPipeline::assign() {
  size_t inFlight = 0;
  for (const Entry& e : entries_)
    if (!e.done && e.id != 0) ++inFlight;
  for (Entry& e : entries_) {
    // An entry marked alone stops assigning, so no later request is written ahead of it.
    if (inFlight >= depth_ || sinceLook_ >= kLookAfterRequests) return;
    if (e.done || e.id != 0) continue;
    if (e.alone) return;
    if (!w_->out.empty()) {
      // Written while no request waited: it answers nothing that was asked.
      fail(e,
           Error("the worker wrote on standard output when no request was waiting: " +
                 quote(CutText(w_->out, kQuotedAnswer, "... (", " more bytes)")) +
                 "; the worker was stopped"),
           false);
      return;
    }
    e.id = ++w_->requests;
    toWrite_ += requestLine(e.id, parser_.versionJSON_, e.input);
    // endsAt is the entry's end in the stream: with written_ at 100, 40 bytes already pending and
    // a 30-byte line, endsAt is 170.
    e.endsAt = written_ + toWrite_.size();
    ++inFlight;
    ++sinceLook_;
  }
}

void WorkerPipeline::runAlone(Entry& e) {
  const Deadline start = Clock::now();
  // Saturates instead of overflowing when the limit is too large to add to now.
  const Deadline deadline = e.limit > Deadline::max() - start ? Deadline::max() : start + e.limit;
  e.result = parser_.Run(deadline, e.input);
  // The result is late only past the deadline stretched by the run's grace and waited time.
  e.result.late =
      Clock::now() >= extendDeadline(extendDeadline(deadline, e.result.grace), e.result.waited);
  e.done = true;
  e.alone = false;
}

void WorkerPipeline::lookForLeftovers() {
  // Marking the worker idle and then busy again lets the leftover look run while no request is
  // unanswered.
  ProgramIdle(w_->proc.pid);
  ProgramBusy(w_->proc.pid);
  sinceLook_ = 0;
}

void WorkerPipeline::pump(bool parking) {
  for (;;) {
    if (w_) {
      if (!parking) assign();
      if (w_ && !toWrite_.empty() && w_->proc.in.open()) {
        size_t at = 0;
        if (!writeSome(w_->proc.in, toWrite_, at, sigpipe_)) w_->proc.in.reset();
        written_ += at;
        toWrite_.erase(0, at);
      }
    }
    if (!parking && (entries_.empty() || entries_.front().done)) return;
    if (!w_) {
      if (parking) return;
      Entry& front = entries_.front();
      if (front.alone || !takeWorker()) runAlone(front);
      continue;
    }
    Entry* oldest = oldestUnanswered();
    if (!oldest) {
      if (parking) return;
      // Nothing is unanswered, yet the oldest request waits: for the look
      // for leftovers, which needs the worker idle, or to be sent alone.
      if (sinceLook_ >= kLookAfterRequests)
        lookForLeftovers();
      else
        handBack();
      continue;
    }

    const Deadline now = Clock::now();
    // A request's clock starts only when it becomes the oldest unanswered, so time spent behind a
    // slow request is not charged to it.
    if (clockFor_ != oldest->id) {
      clockFor_ = oldest->id;
      clockFrom_ = now;
    }
    const Deadline deadline = extendDeadline(clockFrom_, oldest->limit);
    if (now >= deadline) {
      fail(*oldest, Error("the worker did not answer in time"), true);
      continue;
    }
    if (!w_->proc.in.open() && written_ < oldest->endsAt) {
      // It closed its input before it had the whole request.
      endWorker(true);
      continue;
    }

    const bool pollExit = !w_->pidfd.open();
    auto wait = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
    // Without a pidfd, exit is checked by polling at most every kExitPoll.
    if (pollExit) wait = std::min<std::chrono::milliseconds>(wait, kExitPoll);
    // poll takes an int, so long waits are capped at INT_MAX milliseconds.
    const int timeoutMs = static_cast<int>(std::min<int64_t>(wait.count(), INT_MAX));
    pollfd fds[4];
    int n = 0;
    int errAt = -1, pidAt = -1;
    const int outAt = n;
    fds[n++] = {w_->proc.out.get(), POLLIN, 0};
    if (!toWrite_.empty() && w_->proc.in.open()) fds[n++] = {w_->proc.in.get(), POLLOUT, 0};
    if (w_->proc.err.open()) fds[errAt = n++] = {w_->proc.err.get(), POLLIN, 0};
    if (w_->pidfd.open()) fds[pidAt = n++] = {w_->pidfd.get(), POLLIN, 0};
    if (::poll(fds, static_cast<nfds_t>(n), timeoutMs) < 0) {
      if (errno == EINTR) continue;
      fail(*oldest, Error("poll: " + errnoText(errno)), false);
      continue;
    }
    if (errAt >= 0 && fds[errAt].revents != 0) {
      WorkerParser::StderrTail tail;
      // Stderr is emptied whenever it is readable; at its end the descriptor is closed so poll
      // stops watching it.
      if (!drainTail(w_->proc.err, tail)) w_->proc.err.reset();
      parser_.keepStderr(w_->proc.pid, tail);
    }
    if (((pidAt >= 0 && fds[pidAt].revents != 0) || pollExit) && hasExited(w_->proc.pid))
      w_->exited = true;
    // An answer written just before the end is still in the pipe.
    if ((fds[outAt].revents != 0 || w_->exited) && !readAnswers()) stdoutOpen_ = false;
    if (w_ && (w_->exited || !stdoutOpen_)) {
      if (w_->proc.err.open()) {
        WorkerParser::StderrTail tail;
        drainTail(w_->proc.err, tail);
        parser_.keepStderr(w_->proc.pid, tail);
      }
      // Requests still unanswered when the worker ends are sent again, the oldest alone, because
      // it may have ended after reading ahead.
      endWorker(oldestUnanswered() != nullptr);
    }
  }
}

bool WorkerPipeline::readAnswers() {
  char chunk[65536];
  for (;;) {
    // A line when nothing is unanswered is kept to fail the next request,
    // as a request sent alone would fail.
    if (!oldestUnanswered()) return true;
    ssize_t n = ::read(w_->proc.out.get(), chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return true;
    if (n <= 0) return false;
    std::string_view got(chunk, static_cast<size_t>(n));
    while (!got.empty()) {
      if (!oldestUnanswered()) {
        const size_t room =
            AnswerReader::kKeptLine - std::min(w_->out.size(), AnswerReader::kKeptLine);
        w_->out.append(got.substr(0, room));
        break;
      }
      if (!reader_) reader_.emplace(parser_.outputLimit_);
      got.remove_prefix(reader_->feed(got));
      if (reader_->bad()) {
        std::string why = reader_->bad().text();
        if (!reader_->oversized()) why += "; the answer was " + reader_->quotedHead(kQuotedAnswer);
        fail(*oldestUnanswered(),
             Error("the worker's answer is not valid: " + why + "; the worker was stopped"), false);
        return true;
      }
      if (!reader_->complete()) break;
      AnswerReader a = std::move(*reader_);
      reader_.reset();
      answered(a);
      if (!w_) return true;
    }
  }
}

void WorkerPipeline::answered(AnswerReader& a) {
  Entry* e = nullptr;
  if (a.id.present && a.id.ok)
    for (Entry& candidate : entries_)
      if (!candidate.done && candidate.id == a.idValue) e = &candidate;
  // An answer with a missing, malformed or unknown id is charged to the oldest unanswered request,
  // which checkAnswer describes.
  Entry& oldest = *oldestUnanswered();
  auto quoted = [&] { return "; the answer was " + a.quotedHead(kQuotedAnswer); };
  if (!e) {
    fail(oldest,
         Error("the worker's answer is not valid: " + checkAnswer(a, oldest.id).text() + quoted() +
               "; the worker was stopped"),
         false);
    return;
  }
  // An answer to a request that is still partly unwritten means the worker did not read that
  // request.
  if (written_ < e->endsAt) {
    fail(*e,
         Error("the worker answered before its request was fully written: " +
               a.quotedHead(kQuotedAnswer) + "; the worker was stopped"),
         false);
    return;
  }
  if (Error bad = checkAnswer(a, e->id)) {
    fail(*e,
         Error("the worker's answer is not valid: " + bad.text() + quoted() +
               "; the worker was stopped"),
         false);
    return;
  }
  RunResult& r = e->result;
  r.pid = w_->proc.pid;
  r.err = exitCodeError(static_cast<int>(a.exitValue), a.errText, r.stderrText);
  setOutput(r, a.outText, a.errText);
  // took is measured only for the entry whose clock was running.
  if (e->id == clockFor_) r.took = std::chrono::duration_cast<Duration>(Clock::now() - clockFrom_);
  e->done = true;
}

void WorkerPipeline::fail(Entry& e, Error err, bool late) {
  const pid_t pid = w_->proc.pid;
  if (w_->proc.err.open()) {
    WorkerParser::StderrTail tail;
    drainTail(w_->proc.err, tail);
    parser_.keepStderr(pid, tail);
  }
  RunResult r;
  r.pid = pid;
  r.err = std::move(err);
  r.late = late;
  if (e.id == clockFor_) r.took = std::chrono::duration_cast<Duration>(Clock::now() - clockFrom_);
  // Only a late failure shows the partial answer line, cut to kKeptText bytes.
  std::string out = late && reader_ ? reader_->head().substr(0, kKeptText) : "";
  std::string errText = parser_.takeStderrTail(pid).show();
  setOutput(r, out, errText);
  e.result = std::move(r);
  e.done = true;
  // endWorker(false): requests after this one are written to the next worker, none of them alone.
  endWorker(false);
}

void WorkerPipeline::endWorker(bool oldestAlone) {
  const pid_t pid = w_->proc.pid;
  // What it left behind is ended with it.
  ProgramIdle(pid);
  Error ignored;
  endProgram(pid, w_->exited, ignored);
  // What it wrote on its way out belongs to no request: the one it failed
  // on, if any, is sent again alone and speaks for itself.
  if (oldestAlone) parser_.takeStderrTail(pid);
  bool first = true;
  for (Entry& e : entries_) {
    if (e.done || e.id == 0) continue;
    e.id = 0;
    e.endsAt = 0;
    // Only the oldest unanswered entry is marked alone; the rest return to the pipeline.
    e.alone = first && oldestAlone;
    first = false;
  }
  w_.reset();
  reader_.reset();
  toWrite_.clear();
}

}  // namespace probekit
