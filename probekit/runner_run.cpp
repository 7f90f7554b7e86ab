// Selecting the tests of a run and running them in parallel.

#include <algorithm>
#include <atomic>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "probekit/budget.h"
#include "probekit/cut_text.h"
#include "probekit/glob.h"
#include "probekit/quote.h"
#include "probekit/runner.h"
#include "probekit/timeout_retry.h"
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
std::map<std::string, std::string> normaliseErrors(const std::map<std::string, std::string>& in) {
  std::map<std::string, std::string> out;
  for (const auto& [key, text] : in) {
    std::string k = key.compare(0, 8, "invalid/") == 0 ? key : cleanPath("invalid/" + key);
    if (k.size() >= 5 && k.compare(k.size() - 5, 5, ".toml") == 0) k.resize(k.size() - 5);
    out[k] = text;
  }
  return out;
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

// "cannot start the decoder \"./x\": no such file or directory". A command
// line is cut at white space only: quotes in it are taken literally, which
// is the likely reason when it holds one.
Error cannotStart(const char* role, const Parser& p, const Error& why) {
  std::vector<std::string> cmd = p.Cmd();
  std::string text = std::string("cannot start the ") + role + " " +
                     quote(cmd.empty() ? "" : cmd[0]) + ": " + why.text();
  bool quoted = std::any_of(cmd.begin(), cmd.end(), [](const std::string& word) {
    return word.find_first_of("'\"") != std::string::npos;
  });
  if (quoted)
    text += " (quotes in -" + std::string(role) +
            " are not interpreted: the command is split at white space; put a command that "
            "needs quoting in a small wrapper script)";
  return Error(text);
}

// A program that could not be started during the run (a worker) stops it
// with one error rather than failing every test alike.
Error startError(const Runner& r) {
  if (r.Decoder)
    if (Error err = r.Decoder->StartError()) return cannotStart("decoder", *r.Decoder, err);
  if (r.Encoder)
    if (Error err = r.Encoder->StartError()) return cannotStart("encoder", *r.Encoder, err);
  return Error();
}

}  // namespace

Error Runner::CheckPrograms() const {
  Runner r = *this;
  int64_t dropped = 0;
  if (r.findTests(dropped)) return Error();
  bool needDecoder = false, needEncoder = false;
  for (const std::string& name : r.RunTests) {
    if (r.hasSkip(name) && !r.SkipMustError) continue;
    Test t;
    t.Path = name;
    (t.Encoder() ? needEncoder : needDecoder) = true;
  }
  const struct {
    const char* role;
    const ParserPtr& parser;
    bool needed;
  } programs[] = {{"decoder", r.Decoder, needDecoder}, {"encoder", r.Encoder, needEncoder}};
  for (const auto& p : programs) {
    if (!p.needed || !p.parser) continue;
    if (Error err = p.parser->CheckStart()) return cannotStart(p.role, *p.parser, err);
  }
  return Error();
}

bool Runner::hasSkip(const std::string& name) const {
  return std::any_of(SkipTests.begin(), SkipTests.end(),
                     [&](const std::string& p) { return globMatch(p, name); });
}

Error Runner::findTests(int64_t& dropped) {
  dropped = 0;
  std::vector<std::string> names;
  if (Error err = List(names)) return err;
  if (RunTests.empty()) {
    RunTests = std::move(names);
    return {};
  }
  std::vector<std::string> kept;
  for (auto& name : names) {
    bool selected = std::any_of(RunTests.begin(), RunTests.end(),
                                [&](const std::string& p) { return globMatch(p, name); });
    if (selected)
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
  std::map<std::string, std::string> errors =
      normaliseErrors(r.Errors.value_or(decltype(errors){}));
  // A key that names no test of the version can never match: say so before
  // a run that may take minutes.
  if (!errors.empty()) {
    std::vector<std::string> all, unknown;
    if (Error err = List(all)) return err.wrap("probekit.Runner.Run: ");
    std::sort(all.begin(), all.end());
    for (const auto& [key, text] : errors)
      if (!std::binary_search(all.begin(), all.end(), key)) unknown.push_back(key);
    if (!unknown.empty()) return Error("errors didn't match anything: " + quoteList(unknown));
  }

  // Listing has accepted the version, so its name is known here.
  toml::Version tomlVersion = toml::Version::V1_0_0;
  toml::versionFromName(r.Version, tomlVersion);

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
    if (r.hasSkip(name) && !r.SkipMustError) {
      t.Skipped = true;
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
        t.Failure = quote(t.Output) + " does not contain " + quote(e->second);
      errors.erase(e);
    }
    int64_t* passed = &result.PassedValid;
    int64_t* failed = &result.FailedValid;
    if (t.Encoder()) passed = &result.PassedEncoder, failed = &result.FailedEncoder;
    if (t.Invalid()) passed = &result.PassedInvalid, failed = &result.FailedInvalid;
    if (r.SkipMustError && r.hasSkip(t.Path)) {
      if (t.Failed()) {
        ++result.Skipped;
        t.Skipped = true;
        t.Failure.clear();
      } else {
        t.Failure = "Test skipped with -skip but didn't fail";
        ++*failed;
      }
    } else {
      ++*(t.Failed() ? failed : passed);
      if (t.Retried() && !t.Failed()) ++result.PassedOnRetry;
    }
    result.List.push_back(std::move(t));
    if (r.Progress) r.Progress(result, total);
  };
  // Once judged, a record keeps the start of a huge output: the reports show
  // that much, and a run must not hold hundreds of floods at once.
  auto bound = [](std::string& text) {
    if (text.size() > kKeptText)
      text = CutText(text, kKeptText, "\n... (", " more bytes not kept)\n");
  };
  auto evaluate = [&](const Test& t) {
    const Parser* p = t.Encoder() ? r.Encoder.get() : r.Decoder.get();
    if (!p) {
      Test failed = t;
      failed.Failure = t.Encoder() ? "no encoder command given" : "no decoder command given";
      return failed;
    }
    return t.Run(*p, *r.Files);
  };

  std::atomic<bool> cannotStart{false};
  // One test: false when its program could not be started at all.
  auto runOne = [&](const Test& in, Test& t) {
    Clock::time_point start = Clock::now();
    t = evaluate(in);
    if (startError(r)) {
      cannotStart = true;
      return false;
    }
    bound(t.Output);
    bound(t.Stderr);
    bound(t.Failure);
    t.Elapsed = std::chrono::duration_cast<Duration>(Clock::now() - start);
    return true;
  };
  // A time-out is filed only after the test ran again alone; a test that
  // must fail (-skip-must-err) has failed when it timed out.
  std::vector<std::pair<size_t, Test>> timedOut;  // by place in the queue; guarded by mu
  auto retryLater = [&](size_t i, Test& t) {
    if (!t.TimedOut || (r.SkipMustError && r.hasSkip(t.Path))) return false;
    std::lock_guard<std::mutex> lock(mu);
    timedOut.emplace_back(i, std::move(t));
    return true;
  };

  // At most Parallel programs run at once; workers take tests in list order.
  std::atomic<size_t> next{0};
  auto work = [&] {
    for (size_t i; !cannotStart && (i = next.fetch_add(1)) < queue.size();) {
      Test t;
      if (!runOne(queue[i], t)) break;
      if (!retryLater(i, t)) file(std::move(t));
    }
  };
  if (r.Progress) r.Progress(result, total);
  size_t workers = std::min<size_t>(static_cast<size_t>(r.Parallel), queue.size());
  std::vector<std::thread> threads;
  for (size_t i = 0; i < workers; ++i) {
    try {
      threads.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // out of threads: the ones we have (or this one) finish the queue
    }
  }
  if (threads.empty()) work();
  for (auto& t : threads) t.join();

  // The retries, one at a time, in list order.
  std::sort(timedOut.begin(), timedOut.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  RetryBudget budget;
  for (auto& [i, first] : timedOut) {
    if (cannotStart) break;
    if (!budget.Left()) {
      ++result.NotRetried;
      file(std::move(first));
      continue;
    }
    Test again;
    if (!runOne(RetryOf(first), again)) break;
    budget.Note(again);
    file(std::move(again));
  }
  // Workers end with the run.
  if (r.Decoder) r.Decoder->Stop();
  if (r.Encoder) r.Encoder->Stop();
  if (Error err = startError(r)) return err;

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
  out = std::move(result);
  if (errors.empty()) return {};
  std::vector<std::string> left;
  for (const auto& [key, text] : errors) left.push_back(key);
  return Error("errors didn't match anything: " + quoteList(left));
}

}  // namespace probekit
