#include "probekit/search/search.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>

#include "probekit/process/memory_budget.h"
#include "probekit/process/timeout_retry.h"
#include "probekit/runner.h"
#include "probekit/search/document.h"
#include "probekit/search/invalidate.h"
#include "probekit/search/mutate.h"
#include "probekit/search/reduce.h"
#include "probekit/search/sent_ahead.h"
#include "probekit/search/shape.h"
#include "probekit/search/tree.h"
#include "probekit/text/cut_text.h"

namespace probekit::search {

namespace {

// How decoder documents are made, in percent: generated valid documents
// and the invalid ones made from them by one mistake reach what mutants of
// the corpus rarely do (deep, valid documents); mutants reach odd bytes.
constexpr unsigned kGeneratedShare = 45;
constexpr unsigned kInvalidatedShare = 30;
constexpr unsigned kMutantShare = 25;

void keepStart(std::string& text) {
  if (text.size() > kKeptText)
    text = CutText(text, kKeptText, "\n... (", " more bytes not kept)\n");
}

class Engine {
 public:
  Engine(const SearchSettings& s, SearchResult& out) : s_(s), out_(out) {
    judge_.version = s.syntax.version;
    judge_.timeout = s.timeout;
    judge_.intAsFloat = s.syntax.intAsFloat;
  }

  Error run() {
    const Clock::time_point start = Clock::now();
    const uint64_t slots = std::max<int64_t>(1, s_.parallel);
    std::vector<std::thread> threads;
    for (uint64_t i = 0; i < slots && (s_.count == 0 || i < s_.count); ++i) {
      {
        std::lock_guard<std::mutex> lock(mu_);
        ++running_;
      }
      try {
        threads.emplace_back([this] { work(); });
      } catch (const std::system_error&) {
        std::lock_guard<std::mutex> lock(mu_);
        --running_;
        break;  // out of threads: the ones we have finish the search
      }
    }
    if (threads.empty()) {
      running_ = 1;
      work();
    }
    {
      std::unique_lock<std::mutex> lock(mu_);
      while (running_ > 0) {
        done_.wait_for(lock, std::chrono::milliseconds(100));
        if (s_.progress) {
          const size_t found = findings_.size();
          lock.unlock();
          s_.progress(documents_.load(), found);
          lock.lock();
        }
      }
    }
    for (std::thread& t : threads) t.join();
    if (s_.decoder) s_.decoder->Stop();
    if (s_.encoder) s_.encoder->Stop();

    std::sort(findings_.begin(), findings_.end(),
              [](const Finding& a, const Finding& b) { return a.first < b.first; });
    out_.documents = documents_;
    out_.decoderDocuments = decoderDocuments_;
    out_.validDocuments = valid_;
    out_.undecided = undecided_;
    out_.notReduced = notReduced_;
    out_.findings = std::move(findings_);
    out_.elapsed = std::chrono::duration_cast<Duration>(Clock::now() - start);
    out_.interrupted = interrupted();
    out_.timeUp = !out_.interrupted && s_.until && Clock::now() >= *s_.until;
    return startError_;
  }

 private:
  bool interrupted() const { return s_.interrupted && s_.interrupted(); }
  bool timeUp() const { return s_.until && Clock::now() >= *s_.until; }
  bool stopping() const { return failed_ || interrupted() || timeUp(); }

  void work() {
    // A worker gets the next documents while one is judged.
    SentAhead ahead(s_.decoder.get(), s_.encoder.get());
    std::deque<toml::Value> trees;  // those sent ahead, in order
    for (;;) {
      while (!stopping() && ahead.Room()) {
        const uint64_t i = next_++;
        if (s_.count != 0 && i >= s_.count) break;
        const bool encoder = !s_.decoder || (s_.encoder && i % 2 == 1);
        if (encoder) {
          trees.push_back(MakeTree(s_.seed, i, s_.syntax));
          ahead.Send(i, true, DescriptionText(trees.back()), judge_.timeout);
        } else {
          ahead.Send(i, false, MakeDocument(s_.seed, i, s_.syntax, s_.corpus), judge_.timeout);
        }
      }
      if (ahead.Empty() || failed_ || interrupted()) break;
      Answered a = ahead.Take();
      if (a.encoder) {
        tryTree(a.index, std::move(trees.front()), a, ahead);
        trees.pop_front();
      } else {
        tryDocument(a.index, std::move(a.input), a, ahead);
      }
    }
    for (uint64_t i : ahead.Drop()) skip(i);
    std::lock_guard<std::mutex> lock(mu_);
    --running_;
    done_.notify_all();
  }

  // A program that cannot be started (or a worker that never answers its
  // first request) stops the search rather than failing every document
  // alike; the document it came with counts for nothing.
  bool stoppedBy(const Verdict& v) {
    if (!v.record.StopRun) return false;
    std::lock_guard<std::mutex> lock(mu_);
    if (!startError_) startError_ = v.record.StopRun;
    failed_ = true;
    return true;
  }

  void tryDocument(uint64_t i, std::string doc, Answered& a, SentAhead& ahead) {
    const AnsweredParser answered(*s_.decoder, std::move(a.result));
    Verdict v = confirmTimeout(JudgeDocument(answered, doc, judge_), [&](const auto& longer) {
      ahead.Park();
      return JudgeDocument(*s_.decoder, doc, longer);
    });
    // Once interrupted, programs are being killed: their answers mean nothing.
    if (interrupted() || stoppedBy(v)) return skip(i);
    ++documents_;
    ++decoderDocuments_;
    if (v.valid) ++valid_;
    if (!toReduce(i, v)) return;
    ahead.Park();
    Finding f;
    f.first = i;
    f.originalSize = doc.size();
    Verdict last = v;
    const DocumentCheck check = [&](const std::string& candidate) {
      if (interrupted()) return false;
      Verdict c = JudgeDocument(*s_.decoder, candidate, judge_);
      if (interrupted() || stoppedBy(c) || !SameFinding(c, v)) return false;
      last = std::move(c);
      return true;
    };
    f.reduced = ReduceDocument(doc, check, limits()).complete;
    f.shape = DocumentShape(doc, s_.syntax.version);
    f.document = std::move(doc);
    file(std::move(f), std::move(last));
  }

  void tryTree(uint64_t i, toml::Value tree, Answered& a, SentAhead& ahead) {
    const AnsweredParser answered(*s_.encoder, std::move(a.result));
    Verdict v = confirmTimeout(JudgeTree(answered, tree, judge_), [&](const auto& longer) {
      ahead.Park();
      return JudgeTree(*s_.encoder, tree, longer);
    });
    if (interrupted() || stoppedBy(v)) return skip(i);
    ++documents_;
    if (!toReduce(i, v)) return;
    ahead.Park();
    Finding f;
    f.first = i;
    f.originalSize = DescriptionText(tree).size();
    Verdict last = v;
    const TreeCheck check = [&](const toml::Value& candidate) {
      if (interrupted() || !Describable(candidate)) return false;
      Verdict c = JudgeTree(*s_.encoder, candidate, judge_);
      if (interrupted() || stoppedBy(c) || !SameFinding(c, v)) return false;
      last = std::move(c);
      return true;
    };
    f.reduced = ReduceTree(tree, check, limits()).complete;
    f.shape = TreeShape(tree);
    f.document = DescriptionText(tree);
    f.tree = std::move(tree);
    file(std::move(f), std::move(last));
  }

  ReduceLimits limits() const {
    ReduceLimits l;
    l.maxTrials = s_.maxTrials;
    l.stop = [this] { return interrupted() || timeUp(); };
    return l;
  }

  // A time-out on a busy machine says more about the machine than about the
  // library: what timed out is tried once more with ten times the limit, and
  // only a second time-out stands. The reductions keep the first verdict,
  // whose limit they run under. As in a test run, the retries end once
  // several have timed out again: a program that hangs must not cost ten
  // times the limit for every document.
  template <class Judge>
  Verdict confirmTimeout(Verdict v, const Judge& judge) {
    if (!v.record.TimedOut || v.record.StopRun) return v;
    {
      std::lock_guard<std::mutex> lock(mu_);
      if (!retries_.Left()) return v;
    }
    JudgeSettings longer = judge_;
    longer.timeout = RetryLimit(judge_.timeout);
    Verdict again = judge(longer);
    std::lock_guard<std::mutex> lock(mu_);
    retries_.Note(again.record);
    return again.record.TimedOut && !again.record.StopRun ? v : again;
  }

  // Whether the verdict on document i is a finding to reduce: those where
  // TOML leaves the answer open are counted apart, and so are those of a kind
  // already reduced often enough. Marks document i judged.
  bool toReduce(uint64_t i, const Verdict& v) {
    const bool finding = v.finding && !v.undecided;
    if (v.finding && !finding) ++undecided_;
    std::unique_lock<std::mutex> lock(mu_);
    std::vector<uint64_t>* alike = nullptr;
    if (finding) {
      alike = &findingsOfKind_[std::string(KindSlug(v.kind)) + "|" + v.signature];
      alike->push_back(i);
    }
    markJudged(i);
    if (!finding) return false;
    // Those reduced are the findings of the earliest documents, whichever
    // slot gets there first, so that a seed gives the same findings at any
    // -parallel: unless enough earlier ones are known already, this waits
    // until every earlier document has been judged.
    auto enoughEarlier = [&] {
      size_t earlier = 0;
      for (uint64_t j : *alike)
        if (j < i && ++earlier >= s_.reductionsPerKind) return true;
      return false;
    };
    while (!enoughEarlier() && judgedBelow_ < i && !stopping())
      judged_.wait_for(lock, std::chrono::milliseconds(50));
    if (!enoughEarlier()) return true;
    ++notReduced_;
    return false;
  }

  // A document that counts for nothing (the search is stopping) has been
  // judged as far as the order of the findings goes.
  void skip(uint64_t i) {
    std::lock_guard<std::mutex> lock(mu_);
    markJudged(i);
  }

  // Call it holding mu_.
  void markJudged(uint64_t i) {
    if (i != judgedBelow_) {
      judgedAhead_.insert(i);
      return;
    }
    ++judgedBelow_;
    while (judgedAhead_.erase(judgedBelow_)) ++judgedBelow_;
    judged_.notify_all();
  }

  // Files a reduced finding, or counts it with an equal one.
  void file(Finding f, Verdict last) {
    f.kind = last.kind;
    f.signature = last.signature;
    f.valid = last.valid;
    f.count = 1;
    for (std::string* text : {&last.record.Output, &last.record.Failure, &last.record.Stderr,
                              &last.record.Input, &last.record.Want, &last.says})
      keepStart(*text);
    f.verdict = std::move(last);
    std::lock_guard<std::mutex> lock(mu_);
    for (Finding& known : findings_) {
      if (known.kind == f.kind && known.signature == f.signature && known.shape == f.shape) {
        ++known.count;
        if (f.first < known.first) {
          // The earliest document speaks for all: the result does not
          // depend on which slot was quicker.
          f.count = known.count;
          known = std::move(f);
        }
        return;
      }
    }
    findings_.push_back(std::move(f));
  }

  const SearchSettings& s_;
  SearchResult& out_;
  JudgeSettings judge_;
  std::atomic<uint64_t> next_{0}, documents_{0}, decoderDocuments_{0}, valid_{0}, undecided_{0},
      notReduced_{0};
  std::atomic<bool> failed_{false};
  std::mutex mu_;  // guards the members below
  std::condition_variable done_;
  size_t running_ = 0;
  // The documents judged: all below judgedBelow_, and those above it in
  // judgedAhead_; the documents that gave each kind of finding.
  uint64_t judgedBelow_ = 0;
  std::set<uint64_t> judgedAhead_;
  std::condition_variable judged_;
  std::map<std::string, std::vector<uint64_t>> findingsOfKind_;
  RetryBudget retries_;
  std::vector<Finding> findings_;
  Error startError_;
};

}  // namespace

std::string MakeDocument(uint64_t seed, uint64_t index, const Syntax& syntax,
                         const std::vector<std::string>& mutants, Source* source) {
  Random rng(DocumentSeed(seed, index));
  const size_t pick =
      rng.weighted({kGeneratedShare, kInvalidatedShare, mutants.empty() ? 0u : kMutantShare});
  if (source) *source = static_cast<Source>(pick);
  if (pick == 2) return Mutate(rng, mutants);
  GeneratedDocument doc = GenerateDocument(rng, syntax);
  if (pick == 1) return Invalidate(rng, doc, syntax);
  return std::move(doc.text);
}

toml::Value MakeTree(uint64_t seed, uint64_t index, const Syntax& syntax) {
  Random rng(DocumentSeed(seed, index));
  return GenerateTree(rng, syntax);
}

std::vector<std::string> CorpusDocuments(const std::string& version) {
  Runner r;
  r.Version = version;
  r = NewRunner(std::move(r));
  std::vector<std::string> names, docs;
  if (r.List(names)) return docs;
  for (const std::string& name : names) {
    if (name.compare(0, 8, "encoder/") == 0) continue;
    std::string text;
    if (!r.Files->readFile(name + ".toml", text)) docs.push_back(std::move(text));
  }
  return docs;
}

Error Search(const SearchSettings& settings, SearchResult& out) {
  out = SearchResult();
  return Engine(settings, out).run();
}

}  // namespace probekit::search
