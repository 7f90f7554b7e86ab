// Selecting the tests of a run and running them in parallel.

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "probekit/corpus/glob.h"
#include "probekit/process/memory_budget.h"
#include "probekit/process/slow_start.h"
#include "probekit/process/timeout_retry.h"
#include "probekit/runner.h"
#include "probekit/text/quote.h"
#include "probekit/toml/version_name.h"

namespace probekit {

namespace {

// Lexical cleaning of a slash-separated path: runs of slashes become one,
// "." elements go, ".." removes the element before it, no trailing slash.
std::string cleanPath(const std::string& path) {
  bool rooted = !path.empty() && path[0] == '/';
  std::vector<std::string> parts;
  size_t i = 0;
  while (i <= path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string::npos) j = path.size();
    std::string part = path.substr(i, j - i);
    if (part.empty() || part == ".") {
    } else if (part == "..") {
      if (!parts.empty() && parts.back() != "..")
        parts.pop_back();
      else if (!rooted)
        parts.push_back(part);
    } else {
      parts.push_back(part);
    }
    i = j + 1;
  }
  std::string out = rooted ? "/" : "";
  for (size_t k = 0; k < parts.size(); ++k) out += (k ? "/" : "") + parts[k];
  return out.empty() ? "." : out;
}

// An expected-errors key may be given with or without "invalid/" and ".toml".
// Two keys that name the same test are an error: one of the texts would be
// dropped.
Error normaliseErrors(const std::map<std::string, std::string>& in,
                      std::map<std::string, std::string>& out) {
  std::map<std::string, const std::string*> given;  // test name -> key as written
  for (const auto& [key, text] : in) {
    std::string k = key.compare(0, 8, "invalid/") == 0 ? key : cleanPath("invalid/" + key);
    if (k.size() >= 5 && k.compare(k.size() - 5, 5, ".toml") == 0) k.resize(k.size() - 5);
    auto [it, added] = given.emplace(k, &key);
    if (!added)
      return Error("errors name the test " + quoteCut(k) + " twice: " + quoteCut(*it->second) +
                   " and " + quoteCut(key));
    out[k] = text;
  }
  return Error();
}

constexpr const char* kListedWithSkip = "a known failure, listed with -skip";

// Runs work in up to `wanted` threads, no more than there are items; when
// no thread can be made, in this one.
void inThreads(size_t wanted, size_t items, const std::function<void()>& work) {
  const size_t count = std::min(wanted, items);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < count; ++i) {
    try {
      threads.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // out of threads: the ones we have (or this one) finish the work
    }
  }
  if (threads.empty() && count > 0) work();
  for (auto& t : threads) t.join();
}

// Valid tests first, then encoder tests, then invalid tests.
std::string sortKey(const std::string& path) {
  std::string out;
  for (size_t i = 0; i < path.size();) {
    if (path.compare(i, 8, "encoder/") == 0) {
      out += "wencoder/";
      i += 8;
    } else if (path.compare(i, 8, "invalid/") == 0) {
      out += "zinvalid/";
      i += 8;
    } else {
      out += path[i++];
    }
  }
  return out;
}

}  // namespace

bool Runner::neededPrograms(bool& decoder, bool& encoder) const {
  decoder = encoder = false;
  Runner r = *this;
  int64_t dropped = 0;
  if (r.findTests(dropped)) return false;
  const std::vector<Glob> skip = compileGlobs(r.SkipTests);
  const std::vector<Glob> implied = compileGlobs(r.impliedSkipPatterns());
  for (const std::string& name : r.RunTests) {
    if (anyGlobMatches(implied, name) || (!r.SkipMustError && anyGlobMatches(skip, name))) continue;
    Test t;
    t.Path = name;
    (t.Encoder() ? encoder : decoder) = true;
  }
  encoder = encoder && Encoder;
  return true;
}

int Runner::ProgramsPerSlot() const {
  bool decoder = false, encoder = false;
  if (!neededPrograms(decoder, encoder)) return 1;
  bool workers = (Decoder && Decoder->Persistent()) || (Encoder && Encoder->Persistent());
  return decoder && encoder && workers ? 2 : 1;
}

Error Runner::CheckPrograms() const {
  bool needDecoder = false, needEncoder = false;
  if (!neededPrograms(needDecoder, needEncoder)) return Error();
  const struct {
    const char* role;
    const ParserPtr& parser;
    bool needed;
  } programs[] = {{"decoder", Decoder, needDecoder}, {"encoder", Encoder, needEncoder}};
  for (const auto& p : programs) {
    if (!p.needed || !p.parser) continue;
    if (Error err = p.parser->CheckStart()) return cannotStartError(p.role, *p.parser, err);
  }
  return Error();
}

std::vector<std::string> Runner::impliedSkipPatterns() const {
  std::vector<std::string> out;
  for (const SkipAlways& s : ImpliedSkips) out.push_back(s.pattern);
  return out;
}

Error Runner::findTests(int64_t& dropped) {
  dropped = 0;
  std::vector<std::string> names;
  if (Error err = List(names)) return err;
  if (RunTests.empty()) {
    RunTests = std::move(names);
    return {};
  }
  const std::vector<Glob> run = compileGlobs(RunTests);
  std::vector<std::string> kept;
  for (auto& name : names) {
    if (anyGlobMatches(run, name))
      kept.push_back(std::move(name));
    else
      ++dropped;
  }
  RunTests = std::move(kept);
  return {};
}

Error Runner::Run(Tests& out) const {
  out = Tests{};
  Runner r = *this;
  int64_t dropped = 0;
  if (Error err = r.findTests(dropped)) return err.wrap("probekit.Runner.Run: ");
  // A program that cannot be started would fail every test the same way.
  if (Error err = CheckPrograms()) return err;

  // A negative count would leave no slot; it runs like 1.
  if (r.Parallel <= 0) r.Parallel = 1;
  if (r.Timeout.count() == 0) r.Timeout = std::chrono::seconds(1);
  std::map<std::string, std::string> errors;
  if (r.Errors)
    if (Error err = normaliseErrors(*r.Errors, errors)) return err;
  // A key that names no test of the version can never match: say so before
  // a run that may take minutes.
  if (!errors.empty()) {
    std::vector<std::string> all, unknown;
    if (Error err = List(all)) return err.wrap("probekit.Runner.Run: ");
    std::sort(all.begin(), all.end());
    for (const auto& [key, text] : errors)
      if (!std::binary_search(all.begin(), all.end(), key)) unknown.push_back(key);
    if (!unknown.empty()) return Error("errors didn't match anything: " + quoteListCut(unknown));
  }

  // Listing has accepted the version, so its name is known here.
  toml::Version tomlVersion = toml::Version::V1_0_0;
  toml::versionFromName(r.Version, tomlVersion);

  const std::vector<Glob> skip = compileGlobs(r.SkipTests);
  const std::vector<Glob> implied = compileGlobs(r.impliedSkipPatterns());
  Tests result;
  result.Ran = true;
  result.List.reserve(r.RunTests.size());
  result.Skipped = dropped;
  std::vector<Test> queue;
  for (const auto& name : r.RunTests) {
    Test t;
    t.Path = name;
    t.Timeout = r.Timeout;
    t.IntAsFloat = r.IntAsFloat;
    t.TOMLVersion = tomlVersion;
    if (!r.Encoder && t.Encoder()) continue;
    const auto impliedSkip = std::find_if(implied.begin(), implied.end(),
                                          [&](const Glob& g) { return g.matches(name); });
    if (impliedSkip != implied.end() || (!r.SkipMustError && anyGlobMatches(skip, name))) {
      t.Skipped = true;
      t.SkipReason = impliedSkip != implied.end()
                         ? r.ImpliedSkips[impliedSkip - implied.begin()].reason
                         : kListedWithSkip;
      ++result.Skipped;
      result.List.push_back(std::move(t));
      continue;
    }
    queue.push_back(std::move(t));
  }

  const size_t total = result.List.size() + queue.size();
  std::mutex mu;  // guards result and errors
  auto file = [&](Test t) {
    std::lock_guard<std::mutex> lock(mu);
    auto e = errors.find(t.Path);
    if (e != errors.end()) {
      if (t.Invalid() && !t.Failed() && t.Output.find(e->second) == std::string::npos)
        t.Failure = quote(t.Output) + " does not contain " + quoteCut(e->second);
      errors.erase(e);
    }
    int64_t* passed = &result.PassedValid;
    int64_t* failed = &result.FailedValid;
    if (t.Encoder()) passed = &result.PassedEncoder, failed = &result.FailedEncoder;
    if (t.Invalid()) passed = &result.PassedInvalid, failed = &result.FailedInvalid;
    if (r.SkipMustError && anyGlobMatches(skip, t.Path)) {
      if (t.Failed()) {
        ++result.Skipped;
        t.Skipped = true;
        t.SkipReason = std::string(kListedWithSkip) + "; it failed, as -skip-must-err expects";
        t.Failure.clear();
      } else {
        t.Failure = "Test skipped with -skip but didn't fail";
        ++*failed;
      }
    } else {
      ++*(t.Failed() ? failed : passed);
      if (t.Retried() && !t.Failed()) ++result.PassedOnRetry;
      if (t.Failed() && t.CannotRepresent) ++result.CannotRepresent;
    }
    result.List.push_back(std::move(t));
    if (r.Progress) r.Progress(result, total);
  };
  // Once judged, a record keeps the start of a huge output: the reports show
  // that much, and a run must not hold hundreds of floods at once.
  auto bound = KeepStart;
  auto evaluate = [&](const Test& t) {
    const Parser* p = t.Encoder() ? r.Encoder.get() : r.Decoder.get();
    if (!p) {
      Test failed = t;
      failed.Failure = t.Encoder() ? "no encoder command given" : "no decoder command given";
      return failed;
    }
    return t.Run(*p, *r.Files);
  };

  // At most Parallel programs run at once; the tasks take tests in list
  // order. A test that says the run cannot go on stops the others from
  // taking more; those running finish and are filed.
  std::atomic<size_t> next{0};
  std::atomic<bool> stopping{false};
  Error stopError;  // guarded by mu
  // One test: false when it is not to be filed, for its program did not
  // start (the test did not run, and no verdict is the program's).
  auto runOne = [&](const Test& in, Test& t) {
    t = evaluate(in);
    if (t.StopRun) {
      {
        std::lock_guard<std::mutex> lock(mu);
        if (!stopError) stopError = t.StopRun;
      }
      stopping = true;
      if (t.PID == 0) return false;
    }
    bound(t.Output);
    bound(t.Stderr);
    bound(t.Failure);
    // The test's own files too: those of a directory may be megabytes.
    bound(t.Input);
    bound(t.Want);
    return true;
  };
  // A time-out is filed only after the test ran again; a test that must
  // fail (-skip-must-err) has failed when it timed out.
  std::vector<std::pair<size_t, Test>> timedOut;  // by place in the queue; guarded by mu
  auto retryLater = [&](size_t i, Test& t) {
    if (!t.TimedOut || t.StopRun || (r.SkipMustError && anyGlobMatches(skip, t.Path))) return false;
    std::lock_guard<std::mutex> lock(mu);
    timedOut.emplace_back(i, std::move(t));
    return true;
  };
  // Time-outs that pile up are said once, with advice, by the task whose
  // test made them pile up; it measures the program's answer to a trivial
  // document first, while the others go on.
  PileUpWatch pileUp;  // guarded by mu
  auto watch = [&](const Test& t) {
    std::unique_lock<std::mutex> lock(mu);
    if (!pileUp.Note(t.TimedOut) || !r.Notice) return;
    const PileUpWatch seen = pileUp;
    lock.unlock();
    const Parser& program = t.Encoder() ? *r.Encoder : *r.Decoder;
    const TrivialAnswer trivial = MeasureTrivialAnswer(program, t.Encoder(), r.Timeout);
    const std::string advice =
        SlowStartAdvice(t.Encoder() ? "encoder" : "decoder", program, seen, r.Timeout, trivial);
    lock.lock();
    r.Notice(advice);
  };
  auto work = [&] {
    for (size_t i; !stopping && (i = next.fetch_add(1)) < queue.size();) {
      Test t;
      if (!runOne(queue[i], t)) break;
      watch(t);
      if (!retryLater(i, t)) file(std::move(t));
    }
  };
  if (r.Progress) r.Progress(result, total);
  inThreads(static_cast<size_t>(r.Parallel), queue.size(), work);

  // The retries, in list order: one at a time, so that a busy machine gives
  // them its best, unless the time-outs piled up, which says that the
  // program is slow rather than the machine. Those that cannot be run again
  // (the run stopped, or too many timed out again) keep their first failure.
  std::sort(timedOut.begin(), timedOut.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  result.RetriesSideBySide = pileUp.PiledUp() && timedOut.size() > 1;
  RetryBudget budget;  // guarded by mu
  std::atomic<size_t> nextRetry{0};
  auto retry = [&] {
    for (size_t k; (k = nextRetry.fetch_add(1)) < timedOut.size();) {
      Test& first = timedOut[k].second;
      bool left = false;
      {
        std::lock_guard<std::mutex> lock(mu);
        left = !stopping && budget.Left();
      }
      Test again;
      if (!left || !runOne(RetryOf(first, !result.RetriesSideBySide), again)) {
        {
          std::lock_guard<std::mutex> lock(mu);
          ++result.NotRetried;
        }
        file(std::move(first));
        continue;
      }
      {
        std::lock_guard<std::mutex> lock(mu);
        budget.Note(again);
      }
      file(std::move(again));
    }
  };
  inThreads(result.RetriesSideBySide ? static_cast<size_t>(r.Parallel) : 1, timedOut.size(), retry);
  // Workers end with the run: all of them are told at once, then waited for.
  for (const ParserPtr& p : {r.Decoder, r.Encoder})
    if (p) p->EndInput();
  for (const ParserPtr& p : {r.Decoder, r.Encoder})
    if (p) p->Stop();

  // Each key is built once, not at every one of the n log n comparisons.
  std::vector<std::pair<std::string, size_t>> keys;
  keys.reserve(result.List.size());
  for (size_t i = 0; i < result.List.size(); ++i)
    keys.emplace_back(sortKey(result.List[i].Path), i);
  std::sort(keys.begin(), keys.end());
  std::vector<Test> sorted;
  sorted.reserve(keys.size());
  for (const auto& key : keys) sorted.push_back(std::move(result.List[key.second]));
  result.List = std::move(sorted);
  result.Stopped = static_cast<bool>(stopError);
  out = std::move(result);
  // The results so far come back with the reason the run stopped; expected
  // errors of tests that never ran are not held against it.
  if (stopError) return stopError;
  if (errors.empty()) return {};
  std::vector<std::string> left;
  for (const auto& [key, text] : errors) left.push_back(key);
  return Error("errors didn't match anything: " + quoteListCut(left));
}

}  // namespace probekit
