// Programs under test as workers: started once, then sent one request per
// test on standard input and read one answer per line on standard output.
//
//   request: {"id": 7, "toml": "1.0.0", "input": "<the test file in base64>"}
//   answer:  {"id": 7, "exit": 0, "stdout": "...", "stderr": "..."}
//
// The answer is judged exactly as a program run once per test that exited
// with that code and printed those texts would be. "stdout" and "stderr" may
// be left out (empty); other members are ignored (worker_answer.h reads it).
//
// Each worker is a child in a process group of its own, like a program run
// once (subprocess.h). A worker serves one request at a time; a caller takes
// an idle worker or starts one, so there are never more workers than callers
// at once. Whatever goes wrong with a worker while it serves a request (it
// ends after reading the request, answers late, with a line that is not an
// answer, with another id, or with a text over the output limit) fails that
// one test, and the worker is ended with its whole process group; the next
// test gets a new worker. A worker that ends without reading the request
// failed nothing: the request goes to a new worker. Output on standard
// output while no request waits answers nothing that was asked: it fails the
// next test sent to that worker, whose verdict could not be trusted. What a
// worker writes on standard error is read while it serves a request, kept
// (its last kStderrKeep bytes) and shown with the next test of that worker
// that fails.
//
// At the end of a run the workers' input is closed and they have
// kWorkerStopGrace to end on their own before their groups are killed.

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <limits>

#include <nlohmann/json.hpp>

#include "probekit/process/memory_budget.h"
#include "probekit/process/running_programs.h"
#include "probekit/process/start_check.h"
#include "probekit/process/subprocess.h"
#include "probekit/process/worker_answer.h"
#include "probekit/process/worker_parser.h"
#include "probekit/process/worker_process.h"
#include "probekit/text/cut_text.h"
#include "probekit/text/quote.h"

namespace probekit {

using namespace subprocess;
using namespace worker_process;

namespace {

// How much of a worker's standard error is kept between failures: the end,
// which is what it wrote last.
constexpr size_t kStderrKeep = size_t{64} << 10;
// How often a worker that was just started is looked at to see whether it
// has read its first request yet: its time runs from then.
constexpr auto kTakenPoll = std::chrono::milliseconds(1);
// After this many workers whose first request went unanswered, and none
// answered one, the run stops.
constexpr int kFirstLateToStop = 2;

}  // namespace

void WorkerParser::StderrTail::append(std::string_view more) {
  text += more;
  if (text.size() > 2 * kStderrKeep) {
    size_t cut = text.size() - kStderrKeep;
    dropped += cut;
    text.erase(0, cut);
  }
}

std::string WorkerParser::StderrTail::show() const {
  if (dropped == 0) return text;
  return "... (" + std::to_string(dropped) + " earlier bytes not kept)\n" + text;
}

namespace {

// How one exchange of request and answer went.
enum class Outcome { Answered, Late, Ended, Bad, Unasked, Failed };

struct Exchange {
  explicit Exchange(size_t limit) : answer(limit) {}
  Outcome outcome = Outcome::Failed;
  AnswerReader answer;
  std::string why;  // Bad, Unasked, Failed: what went wrong
  WorkerParser::StderrTail stderrText;
  // The worker ended without taking any of the request: it never saw it.
  bool unseen = false;
  // When the worker took the request, and when the exchange ended.
  Deadline taken, ended;
};

// Bytes waiting in a pipe that its reader has not read, or -1 where the
// system cannot tell.
long long unreadInPipe(const Fd& fd) {
  int n = 0;
  if (!fd.open() || ::ioctl(fd.get(), FIONREAD, &n) != 0) return -1;
  return n;
}

// Reads what is there on the worker's standard output into the answer; what
// comes after a complete answer is kept in w.out, at most kKeptLine bytes of
// it. False at the end of the stream.
bool readStdout(WorkerParser::Worker& w, Exchange& x) {
  char chunk[65536];
  for (;;) {
    if (x.answer.complete() || x.answer.bad()) return true;
    ssize_t n = ::read(w.proc.out.get(), chunk, sizeof chunk);
    if (n > 0) {
      std::string_view got(chunk, static_cast<size_t>(n));
      size_t took = x.answer.feed(got);
      if (x.answer.complete() && took < got.size())
        w.out.append(got.substr(took, AnswerReader::kKeptLine));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return true;
    return false;
  }
}

// Keeps what the worker wrote on standard output while no request waited
// (at most kKeptLine bytes of it) in w.out.
void readUnasked(WorkerParser::Worker& w) {
  char chunk[65536];
  for (;;) {
    ssize_t n = ::read(w.proc.out.get(), chunk, sizeof chunk);
    if (n > 0) {
      size_t room = AnswerReader::kKeptLine - std::min(w.out.size(), AnswerReader::kKeptLine);
      w.out.append(chunk, std::min(static_cast<size_t>(n), room));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return;
  }
}

// Reads and drops what is there, a bounded amount per call. False at the end
// of the stream.
bool dropSome(const Fd& fd) {
  char chunk[65536];
  for (int i = 0; i < 16; ++i) {
    ssize_t n = ::read(fd.get(), chunk, sizeof chunk);
    if (n > 0) continue;
    if (n < 0 && errno == EINTR) continue;
    return n < 0 && errno == EAGAIN;
  }
  return true;
}

Exchange exchange(WorkerParser::Worker& w, Deadline deadline, std::string_view request,
                  size_t limit) {
  Exchange x(limit);
  x.taken = x.ended = Clock::now();
  // An answer that is already there answers no request of ours.
  readUnasked(w);
  if (!w.out.empty()) {
    x.outcome = Outcome::Unasked;
    x.why = "the worker wrote on standard output when no request was waiting: " +
            quote(CutText(w.out, kQuotedAnswer, "... (", " more bytes)"));
    return x;
  }

  SigpipeBlock sigpipe;
  const bool first = w.requests == 1;
  const long long unreadBefore = unreadInPipe(w.proc.in);
  size_t written = 0;
  // Whether the worker has read any of the request from the pipe: 1 or 0,
  // or -1 where the system cannot tell.
  auto readAny = [&]() -> int {
    long long unread = unreadInPipe(w.proc.in);
    if (unread < 0 || unreadBefore < 0) return -1;
    return static_cast<long long>(written) + unreadBefore > unread ? 1 : 0;
  };
  bool takenSeen = !first || unreadBefore < 0;
  bool stdoutOpen = true;
  for (;;) {
    Deadline now = Clock::now();
    x.ended = now;
    // A worker that was just started takes its first request once it has
    // loaded; its time runs from then.
    if (!takenSeen && written > 0 && (x.answer.size() > 0 || readAny() != 0)) {
      takenSeen = true;
      x.taken = now;
    }
    if (x.answer.complete()) {
      if (written < request.size()) {
        x.outcome = Outcome::Unasked;
        x.why = "the worker answered before its request was fully written: " +
                x.answer.quotedHead(kQuotedAnswer);
        return x;
      }
      // What the worker wrote on standard error before its answer belongs
      // to this request.
      drainTail(w.proc.err, x.stderrText);
      x.outcome = Outcome::Answered;
      return x;
    }
    if (x.answer.bad()) {
      x.outcome = Outcome::Bad;
      x.why = x.answer.bad().text();
      if (!x.answer.oversized()) x.why += "; the answer was " + x.answer.quotedHead(kQuotedAnswer);
      return x;
    }
    if (w.exited) {
      // Only a worker that read the request has failed it.
      x.outcome = Outcome::Ended;
      x.unseen = written < request.size() || readAny() == 0;
      return x;
    }
    // A worker that closed its standard output is waited for: most likely it
    // is ending, and how it ends is what its test shows.
    if (now >= deadline) {
      x.outcome = stdoutOpen ? Outcome::Late : Outcome::Ended;
      return x;
    }

    bool pollExit = !w.pidfd.open();
    auto wait = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
    if (pollExit) wait = std::min<std::chrono::milliseconds>(wait, kExitPoll);
    // Nothing wakes us when a worker reads; while it loads, look often.
    if (!takenSeen && written == request.size())
      wait = std::min<std::chrono::milliseconds>(wait, kTakenPoll);
    int timeoutMs = static_cast<int>(std::min<int64_t>(wait.count(), INT_MAX));

    pollfd fds[4];
    int n = 0;
    int inAt = -1, outAt = -1, errAt = -1, pidAt = -1;
    bool writing = written < request.size() && w.proc.in.open();
    if (writing) fds[inAt = n++] = {w.proc.in.get(), POLLOUT, 0};
    if (stdoutOpen) fds[outAt = n++] = {w.proc.out.get(), POLLIN, 0};
    if (w.proc.err.open()) fds[errAt = n++] = {w.proc.err.get(), POLLIN, 0};
    if (w.pidfd.open()) fds[pidAt = n++] = {w.pidfd.get(), POLLIN, 0};
    if (::poll(fds, static_cast<nfds_t>(n), timeoutMs) < 0) {
      if (errno == EINTR) continue;
      x.why = "poll: " + errnoText(errno);
      return x;
    }

    // A worker that closed its standard input or ended is left to its end or
    // its silence, which decide what happens to the test.
    if (inAt >= 0 && fds[inAt].revents != 0 && !writeSome(w.proc.in, request, written, sigpipe))
      w.proc.in.reset();
    if (outAt >= 0 && fds[outAt].revents != 0 && !readStdout(w, x)) stdoutOpen = false;
    if (errAt >= 0 && fds[errAt].revents != 0 && !drainTail(w.proc.err, x.stderrText))
      w.proc.err.reset();
    if ((pidAt >= 0 && fds[pidAt].revents != 0) || pollExit) {
      if (hasExited(w.proc.pid)) {
        // An answer written just before the end is still in the pipe.
        w.exited = true;
        if (stdoutOpen && !readStdout(w, x)) stdoutOpen = false;
        if (w.proc.err.open()) drainTail(w.proc.err, x.stderrText);
      }
    }
  }
}

}  // namespace

WorkerParser::WorkerParser(std::vector<std::string> cmd, std::string version, size_t outputLimit,
                           Duration startAllowance)
    : cmd_(std::move(cmd)),
      version_(std::move(version)),
      versionJSON_(nlohmann::json(version_).dump()),
      outputLimit_(outputLimit),
      startAllowance_(startAllowance),
      reaper_(std::make_unique<SweepHook>([this] { reapEndedIdle(); })) {}

WorkerParser::~WorkerParser() {
  Stop();
}

void WorkerParser::EndInput() const {
  std::lock_guard<std::mutex> lock(mu_);
  for (auto& w : idle_) w->proc.in.reset();
  if (!inputEnded_) {
    inputEnded_ = true;
    inputEndedAt_ = Clock::now();
  }
}

void WorkerParser::Stop() const {
  EndInput();
  std::vector<std::unique_ptr<Worker>> idle;
  Deadline until;
  {
    std::lock_guard<std::mutex> lock(mu_);
    idle.swap(idle_);
    stderr_.clear();
    until = extendDeadline(inputEndedAt_, kWorkerStopGrace);
    inputEnded_ = false;
  }
  // A worker ends when its input does, after its clean-up (coverage, caches);
  // all of them are waited for at once, and what they still print is read
  // and dropped so that none blocks on a full pipe.
  std::vector<pollfd> fds;
  for (;;) {
    fds.clear();
    bool pollExit = false;
    for (auto& w : idle) {
      if (!w->exited && hasExited(w->proc.pid)) w->exited = true;
      if (w->exited) continue;
      for (Fd* fd : {&w->proc.out, &w->proc.err})
        if (fd->open()) fds.push_back({fd->get(), POLLIN, 0});
      if (w->pidfd.open())
        fds.push_back({w->pidfd.get(), POLLIN, 0});
      else
        pollExit = true;
    }
    Deadline now = Clock::now();
    if (fds.empty() && !pollExit) break;
    if (now >= until) break;
    auto wait = std::chrono::ceil<std::chrono::milliseconds>(until - now);
    if (pollExit) wait = std::min<std::chrono::milliseconds>(wait, kExitPoll);
    int timeoutMs = static_cast<int>(std::min<int64_t>(wait.count(), INT_MAX));
    if (::poll(fds.data(), static_cast<nfds_t>(fds.size()), timeoutMs) < 0 && errno != EINTR) break;
    for (auto& w : idle)
      for (Fd* fd : {&w->proc.out, &w->proc.err})
        if (fd->open() && !dropSome(*fd)) fd->reset();
  }
  for (auto& w : idle) {
    Error ignored;
    endProgram(w->proc.pid, w->exited, ignored);
  }
}

void WorkerParser::reapEndedIdle() const {
  std::vector<std::unique_ptr<Worker>> ended;
  {
    std::lock_guard<std::mutex> lock(mu_);
    for (auto it = idle_.begin(); it != idle_.end();) {
      if (!hasExited((*it)->proc.pid)) {
        ++it;
        continue;
      }
      stderr_.erase((*it)->proc.pid);
      ended.push_back(std::move(*it));
      it = idle_.erase(it);
    }
  }
  for (auto& w : ended) {
    Error ignored;
    endProgram(w->proc.pid, true, ignored);
  }
}

Error WorkerParser::CheckStart() const {
  return cmd_.empty() ? Error("no command") : StartProblem(cmd_[0]);
}

std::unique_ptr<WorkerParser::Worker> WorkerParser::takeIdle() const {
  std::lock_guard<std::mutex> lock(mu_);
  if (idle_.empty()) return nullptr;
  std::unique_ptr<Worker> w = std::move(idle_.back());
  idle_.pop_back();
  return w;
}

void WorkerParser::keepIdle(std::unique_ptr<Worker> w) const {
  std::lock_guard<std::mutex> lock(mu_);
  idle_.push_back(std::move(w));
}

void WorkerParser::keepStderr(int64_t pid, const StderrTail& more) const {
  if (more.text.empty() && more.dropped == 0) return;
  std::lock_guard<std::mutex> lock(mu_);
  StderrTail& kept = stderr_[pid];
  kept.dropped += more.dropped;
  kept.append(more.text);
}

WorkerParser::StderrTail WorkerParser::takeStderrTail(int64_t pid) const {
  std::lock_guard<std::mutex> lock(mu_);
  auto it = stderr_.find(pid);
  if (it == stderr_.end()) return {};
  StderrTail tail = std::move(it->second);
  stderr_.erase(it);
  return tail;
}

std::string WorkerParser::TakeStderr(int64_t pid) const {
  std::lock_guard<std::mutex> lock(mu_);
  auto it = stderr_.find(pid);
  if (it == stderr_.end()) return {};
  std::string text(trimSpace(it->second.show()));
  stderr_.erase(it);
  return text;
}

bool WorkerParser::waitForFirstAnswers(Duration& waited) const {
  std::unique_lock<std::mutex> lock(mu_);
  // One worker left its first request unanswered and none has answered one:
  // the first requests still out decide whether workers answer at all.
  auto settled = [&] {
    return firstAnswered_ || firstLate_ == 0 || firstPending_ == 0 ||
           firstLate_ >= kFirstLateToStop;
  };
  if (!settled()) {
    Deadline from = Clock::now();
    firstDone_.wait(lock, settled);
    waited += std::chrono::duration_cast<Duration>(Clock::now() - from);
  }
  return !firstAnswered_ && firstLate_ >= kFirstLateToStop;
}

RunResult WorkerParser::Run(Deadline deadline, std::string_view input) const {
  if (cmd_.empty()) return startFailure("exec: no command");
  if (Clock::now() >= deadline) {
    return startFailure("exec: " + quote(cmd_[0]) + ": deadline passed before the start");
  }
  // A worker that ended before it took the request (some end after a number
  // of requests, some crash on the way out) is replaced, and the request
  // goes to the new one. Each turn ends a worker that had answered before,
  // so there are at most as many turns as workers.
  Duration waited{0};
  for (;;) {
    std::unique_ptr<Worker> w = takeIdle();
    if (w && hasExited(w->proc.pid)) {
      Error ignored;
      endProgram(w->proc.pid, true, ignored);
      std::lock_guard<std::mutex> lock(mu_);
      stderr_.erase(w->proc.pid);
      w.reset();
    }
    if (!w) {
      if (waitForFirstAnswers(waited)) {
        // The test did not run: the run stops before more workers start.
        RunResult r = startFailure("the worker did not answer in time");
        r.firstRequest = true;
        r.grace = startAllowance_;
        r.waited = waited;
        r.halt = RunResult::Halt::NoFirstAnswers;
        return r;
      }
      w = std::make_unique<Worker>();
      StartFailure f = spawnProgram(cmd_, w->proc);
      waited += w->proc.waited;
      if (f) {
        // Not a fault of any test: the run stops with it.
        RunResult r = startFailure(f.err.text());
        r.halt = RunResult::Halt::CannotStart;
        r.err = Error(f.why);
        r.waited = waited;
        return r;
      }
      w->pidfd.reset(openPidfd(w->proc.pid));
      std::lock_guard<std::mutex> lock(mu_);
      ++firstPending_;
    }

    RunResult r;
    r.pid = w->proc.pid;
    r.waited = waited;
    // A worker's start-up is not charged to its first answer.
    if (w->requests == 0) {
      r.grace = startAllowance_;
      r.firstRequest = true;
    }
    const int64_t id = ++w->requests;
    const std::string request = requestLine(id, versionJSON_, input);
    // What the worker leaves behind while it serves the request is ended
    // once it has answered.
    if (id > 1) ProgramBusy(r.pid);
    Exchange x = exchange(*w, extendDeadline(extendDeadline(deadline, r.grace), waited), request,
                          outputLimit_);
    ProgramIdle(r.pid);
    r.took = std::chrono::duration_cast<Duration>(x.ended - x.taken);
    if (r.firstRequest) {
      // Workers that never answer their first request are most often no
      // workers at all: the run stops rather than wait that long per test.
      std::lock_guard<std::mutex> lock(mu_);
      --firstPending_;
      if (x.outcome == Outcome::Late) {
        if (++firstLate_ >= kFirstLateToStop && !firstAnswered_)
          r.halt = RunResult::Halt::NoFirstAnswers;
      } else if (x.outcome == Outcome::Answered || x.outcome == Outcome::Bad) {
        firstAnswered_ = true;
      }
      firstDone_.notify_all();
    }

    if (x.outcome == Outcome::Answered) {
      if (Error bad = checkAnswer(x.answer, id)) {
        x.outcome = Outcome::Bad;
        x.why = bad.text() + "; the answer was " + x.answer.quotedHead(kQuotedAnswer);
      } else {
        r.err = exitCodeError(static_cast<int>(x.answer.exitValue), x.answer.errText, r.stderrText);
        setOutput(r, x.answer.outText, x.answer.errText);
        bool ended = w->exited;
        keepStderr(r.pid, x.stderrText);
        if (!ended) keepIdle(std::move(w));
        // Its stray standard error stays until the test is judged.
        if (ended) {
          Error ignored;
          endProgram(r.pid, true, ignored);
        }
        return r;
      }
    }

    // The worker is done for: end it, with everything it started.
    Error failure;
    int status = endProgram(w->proc.pid, w->exited, failure);
    StderrTail stderrText = takeStderrTail(r.pid);
    // It never saw this request: a new worker gets it. What the old one
    // wrote on its way out belongs to no test.
    if (x.outcome == Outcome::Ended && x.unseen && w->requests > 1) continue;
    stderrText.dropped += x.stderrText.dropped;
    stderrText.append(x.stderrText.text);
    switch (x.outcome) {
      case Outcome::Late:
        r.err = Error("the worker did not answer in time");  // the caller reports the timeout
        break;
      case Outcome::Ended:
        r.err = Error(w->exited ? "the worker ended before it answered: " + endText(status)
                                : "the worker closed its standard output before it answered");
        break;
      case Outcome::Bad:
        r.err = Error("the worker's answer is not valid: " + x.why + "; the worker was stopped");
        break;
      case Outcome::Unasked:
        r.err = Error(x.why + "; the worker was stopped");
        break;
      default:
        r.err = failure ? failure : Error(x.why);
        break;
    }
    std::string out = x.outcome == Outcome::Late || x.outcome == Outcome::Ended
                          ? x.answer.head().substr(0, kKeptText)
                          : "";
    std::string err = stderrText.show();
    setOutput(r, out, err);
    return r;
  }
}

}  // namespace probekit
