// Programs under test as workers: started once, then sent one request per
// test on standard input and read one answer per line on standard output.
//
//   request: {"id": 7, "toml": "1.0.0", "input": "<the test file in base64>"}
//   answer:  {"id": 7, "exit": 0, "stdout": "...", "stderr": "..."}
//
// The answer is judged exactly as a program run once per test that exited
// with that code and printed those texts would be. "stdout" and "stderr" may
// be left out (empty); other members are ignored.
//
// Each worker is a child in a process group of its own, like a program run
// once (subprocess.h). A worker serves one request at a time; a caller takes
// an idle worker or starts one, so there are never more workers than callers
// at once. Whatever goes wrong with a worker (it ends, it answers late, with
// a line that is not an answer, with another id, or with more than the
// output limit) fails that one test, and the worker is ended with its whole
// process group; the next test gets a new worker. What a worker writes on
// standard error is read while it serves a request, kept (its last
// kStderrKeep bytes) and shown with the next test of that worker that fails.

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <limits>

#include <nlohmann/json.hpp>

#include "probekit/budget.h"
#include "probekit/cut_text.h"
#include "probekit/quote.h"
#include "probekit/running.h"
#include "probekit/start_check.h"
#include "probekit/subprocess.h"
#include "probekit/worker_parser.h"

namespace probekit {

using namespace subprocess;

namespace {

// How much of a worker's standard error is kept between failures: the end,
// which is what it wrote last.
constexpr size_t kStderrKeep = size_t{64} << 10;
// Without pidfds the end of a worker is checked this often.
constexpr auto kExitPoll = std::chrono::milliseconds(10);
// How much of a bad answer its failure text quotes.
constexpr size_t kQuotedAnswer = 300;

std::string base64(std::string_view in) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((in.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= in.size(); i += 3) {
    uint32_t v = static_cast<uint8_t>(in[i]) << 16 | static_cast<uint8_t>(in[i + 1]) << 8 |
                 static_cast<uint8_t>(in[i + 2]);
    for (int shift : {18, 12, 6, 0}) out += kDigits[(v >> shift) & 63];
  }
  if (i < in.size()) {
    uint32_t v = static_cast<uint8_t>(in[i]) << 16;
    if (i + 1 < in.size()) v |= static_cast<uint8_t>(in[i + 1]) << 8;
    out += kDigits[(v >> 18) & 63];
    out += kDigits[(v >> 12) & 63];
    out += i + 1 < in.size() ? kDigits[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

// Reads all that is there without blocking, keeping the tail. False at the
// end of the stream.
bool drainTail(const Fd& fd, WorkerParser::StderrTail& tail) {
  std::string chunk;
  bool flooded = false;
  for (;;) {
    chunk.clear();
    bool open = drain(fd, chunk, flooded, size_t{1} << 20);
    tail.append(chunk);
    if (!open) return false;
    if (!flooded) return true;
    flooded = false;
  }
}

// "exit status 3" or "signal: segmentation fault", also for codes 0 and 1.
std::string endText(int status) {
  if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
  std::string unused, unusedToo;
  return waitStatusError(status, unused, unusedToo).text();
}

// The answer's members, or the reason it is not an answer to request id.
Error readAnswer(std::string_view line, int64_t id, int& exitCode, std::string& out,
                 std::string& err) {
  if (line.find('\0') != std::string_view::npos) return Error("it holds a NUL byte");
  nlohmann::json a;
  try {
    a = nlohmann::json::parse(line);
  } catch (const nlohmann::json::exception& e) {
    std::string msg = e.what();
    if (!msg.empty() && msg[0] == '[' && msg.find("] ") != std::string::npos)
      msg.erase(0, msg.find("] ") + 2);
    return Error("it is not JSON (" + CutText(msg, kQuotedAnswer, "... (", " more bytes)") + ")");
  }
  if (!a.is_object()) return Error("it is not a JSON object");
  auto integer = [&](const char* name, int64_t& v) {
    auto it = a.find(name);
    if (it == a.end() || !it->is_number_integer()) return false;
    v = it->get<int64_t>();
    return true;
  };
  int64_t answeredId = 0, code = 0;
  if (!integer("id", answeredId)) return Error("\"id\" is missing or not an integer");
  if (answeredId != id)
    return Error("it has id " + std::to_string(answeredId) + ", the request had id " +
                 std::to_string(id));
  if (!integer("exit", code) || code < 0 || code > 255)
    return Error("\"exit\" is missing or not an integer from 0 to 255");
  exitCode = static_cast<int>(code);
  for (auto [name, text] : {std::pair{"stdout", &out}, std::pair{"stderr", &err}}) {
    auto it = a.find(name);
    if (it == a.end()) continue;
    if (!it->is_string()) return Error(std::string("\"") + name + "\" is not a string");
    *text = it->get<std::string>();
  }
  return Error();
}

Deadline later(Deadline d, Duration by) {
  return d > Deadline::max() - by ? Deadline::max() : d + by;
}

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

struct WorkerParser::Worker {
  Spawned proc;
  Fd pidfd;
  std::string out;       // standard output read but not yet taken as an answer
  int64_t requests = 0;  // sent so far; the next request's id is one more
  bool exited = false;
};

namespace {

// How one exchange of request and answer went.
enum class Outcome { Answered, Late, Ended, Bad, Failed };

struct Exchange {
  Outcome outcome = Outcome::Failed;
  std::string line;  // Answered, Bad: the answer line without its line feed
  std::string why;   // Bad, Failed: what went wrong
  WorkerParser::StderrTail stderrText;
  bool wroteOutput = false;  // anything came on standard output
};

Exchange exchange(WorkerParser::Worker& w, Deadline deadline, std::string_view request,
                  size_t limit) {
  Exchange x;
  SigpipeBlock sigpipe;
  size_t written = 0;
  bool stdoutOpen = true;
  for (;;) {
    if (!w.out.empty()) x.wroteOutput = true;
    size_t nl = w.out.find('\n', 0);
    if (nl != std::string::npos) {
      x.line = w.out.substr(0, nl);
      w.out.erase(0, nl + 1);
      // What the worker wrote on standard error before its answer belongs to
      // this request.
      drainTail(w.proc.err, x.stderrText);
      x.outcome = Outcome::Answered;
      return x;
    }
    if (w.out.size() >= limit) {
      x.outcome = Outcome::Bad;
      x.why = "it is larger than " + sizeText(limit);
      return x;
    }
    if (w.exited) {
      x.outcome = Outcome::Ended;
      return x;
    }
    // A worker that closed its standard output is waited for: most likely it
    // is ending, and how it ends is what its test shows.
    Deadline now = Clock::now();
    if (now >= deadline) {
      x.outcome = stdoutOpen ? Outcome::Late : Outcome::Ended;
      return x;
    }

    bool pollExit = !w.pidfd.open();
    auto wait = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
    if (pollExit) wait = std::min<std::chrono::milliseconds>(wait, kExitPoll);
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
    bool flooded = false;
    if (outAt >= 0 && fds[outAt].revents != 0 && !drain(w.proc.out, w.out, flooded, limit))
      stdoutOpen = false;
    if (flooded) w.out.resize(limit);
    if (errAt >= 0 && fds[errAt].revents != 0 && !drainTail(w.proc.err, x.stderrText))
      w.proc.err.reset();
    if ((pidAt >= 0 && fds[pidAt].revents != 0) || pollExit) {
      if (hasExited(w.proc.pid)) {
        // An answer written just before the end is still in the pipe.
        w.exited = true;
        if (stdoutOpen && !drain(w.proc.out, w.out, flooded, limit)) stdoutOpen = false;
        if (w.proc.err.open()) drainTail(w.proc.err, x.stderrText);
      }
    }
  }
}

}  // namespace

WorkerParser::WorkerParser(std::vector<std::string> cmd, std::string version, size_t outputLimit)
    : cmd_(std::move(cmd)),
      version_(std::move(version)),
      outputLimit_(outputLimit),
      reaper_(std::make_unique<SweepHook>([this] { reapEndedIdle(); })) {}

WorkerParser::~WorkerParser() {
  Stop();
}

void WorkerParser::Stop() const {
  std::vector<std::unique_ptr<Worker>> idle;
  {
    std::lock_guard<std::mutex> lock(mu_);
    idle.swap(idle_);
    stderr_.clear();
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

Error WorkerParser::StartError() const {
  std::lock_guard<std::mutex> lock(mu_);
  return startError_;
}

std::string WorkerParser::TakeStderr(int64_t pid) const {
  std::lock_guard<std::mutex> lock(mu_);
  auto it = stderr_.find(pid);
  if (it == stderr_.end()) return {};
  std::string text(trimSpace(it->second.show()));
  stderr_.erase(it);
  return text;
}

RunResult WorkerParser::Run(Deadline deadline, std::string_view input) const {
  if (cmd_.empty()) return startFailure("exec: no command");
  if (Clock::now() >= deadline) {
    return startFailure("exec: " + quote(cmd_[0]) + ": deadline passed before the start");
  }
  const std::string encoded = base64(input);

  // A worker that ended between two requests (some end after a number of
  // them) is replaced, and so is one that ended quietly just as the request
  // came: that request is sent once more, to the new worker.
  for (int attempt = 0;; ++attempt) {
    std::unique_ptr<Worker> w;
    {
      std::lock_guard<std::mutex> lock(mu_);
      if (!idle_.empty()) {
        w = std::move(idle_.back());
        idle_.pop_back();
      }
    }
    if (w && hasExited(w->proc.pid)) {
      Error ignored;
      endProgram(w->proc.pid, true, ignored);
      std::lock_guard<std::mutex> lock(mu_);
      stderr_.erase(w->proc.pid);
      w.reset();
    }
    if (!w) {
      w = std::make_unique<Worker>();
      if (Error err = spawnProgram(cmd_, w->proc)) {
        // The run names the program itself: "exec: \"x\": " is left out.
        std::string prefix = "exec: " + quote(cmd_[0]) + ": ";
        std::string why =
            err.text().starts_with(prefix) ? err.text().substr(prefix.size()) : err.text();
        std::lock_guard<std::mutex> lock(mu_);
        if (!startError_) startError_ = Error(why);
        return startFailure(err.text());
      }
      w->pidfd.reset(openPidfd(w->proc.pid));
    }

    RunResult r;
    r.pid = w->proc.pid;
    // A worker's start-up is not charged to its first answer.
    if (w->requests == 0) r.grace = kWorkerStartAllowance;
    const int64_t id = ++w->requests;
    std::string request = "{\"id\":" + std::to_string(id) +
                          ",\"toml\":" + nlohmann::json(version_).dump() + ",\"input\":\"" +
                          encoded + "\"}\n";
    // What the worker leaves behind while it serves the request is ended
    // once it has answered.
    if (id > 1) ProgramBusy(r.pid);
    Exchange x = exchange(*w, later(deadline, r.grace), request, outputLimit_);
    ProgramIdle(r.pid);

    if (x.outcome == Outcome::Answered) {
      int code = 0;
      std::string out, err;
      if (Error bad = readAnswer(x.line, id, code, out, err)) {
        x.outcome = Outcome::Bad;
        x.why = bad.text() + "; the answer was " +
                quote(CutText(x.line, kQuotedAnswer, "... (", " more bytes)"));
      } else {
        r.err = exitCodeError(code, err, r.stderrText);
        setOutput(r, out, err);
        bool ended = w->exited;
        {
          std::lock_guard<std::mutex> lock(mu_);
          if (!x.stderrText.text.empty()) {
            StderrTail& kept = stderr_[r.pid];
            kept.dropped += x.stderrText.dropped;
            kept.append(x.stderrText.text);
          }
          if (!ended) idle_.push_back(std::move(w));
        }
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
    StderrTail stderrText;
    {
      std::lock_guard<std::mutex> lock(mu_);
      auto it = stderr_.find(r.pid);
      if (it != stderr_.end()) {
        stderrText = std::move(it->second);
        stderr_.erase(it);
      }
    }
    stderrText.dropped += x.stderrText.dropped;
    stderrText.append(x.stderrText.text);
    // Ended quietly (exit 0, nothing written) after earlier answers: it most
    // likely stopped before it read this request.
    if (x.outcome == Outcome::Ended && w->exited && WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
        w->requests > 1 && !x.wroteOutput && x.stderrText.text.empty() && attempt == 0)
      continue;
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
      default:
        r.err = failure ? failure : Error(x.why);
        break;
    }
    std::string out = x.outcome == Outcome::Bad ? "" : w->out.substr(0, kKeptText);
    std::string err = stderrText.show();
    setOutput(r, out, err);
    return r;
  }
}

}  // namespace probekit
