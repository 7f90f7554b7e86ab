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
#include "probekit/search/constructs.h"
#include "probekit/search/document.h"
#include "probekit/search/finding_book.h"
#include "probekit/search/invalidate.h"
#include "probekit/search/mutate.h"
#include "probekit/search/reduce.h"
#include "probekit/search/sent_ahead.h"
#include "probekit/search/shape.h"
#include "probekit/search/tree.h"
#include "probekit/text/cut_text.h"
#include "probekit/text/quote.h"

namespace probekit::search {

namespace {

// How decoder documents are made, in percent: generated valid documents
// and the invalid ones made from them by one mistake reach what mutants of
// the corpus rarely do (deep, valid documents); mutants reach odd bytes.
constexpr unsigned kGeneratedShare = 45;
constexpr unsigned kInvalidatedShare = 30;
constexpr unsigned kMutantShare = 25;

// A reduction step of a time-out finding costs the limit, twice: a few
// steps show what matters.
constexpr size_t kHangTrials = 8;

// A program that takes this long a run, started once per step, makes the
// reductions long enough to warn about.
constexpr Duration kSlowRun = std::chrono::milliseconds(10);

void keepStart(std::string& text) {
  if (text.size() > kKeptText)
    text = CutText(text, kKeptText, "\n... (", " more bytes not kept)\n");
}

std::string nanosText(int64_t ns) {
  return std::to_string((ns + 500000) / 1000000) + " ms";
}

// Why the search cannot use a worker that failed its first request twice,
// each time with a new worker: it ended, or its answer was not one.
Error firstAnswersError(const char* role, const Test& r) {
  std::string text = std::string("the ") + role +
                     " failed its first request twice, each time with a new worker: " +
                     r.Failure.substr(0, r.Failure.find('\n'));
  std::string said = r.Output;
  while (!said.empty() && (said.back() == '\n' || said.back() == ' ')) said.pop_back();
  // What the program wrote goes to a terminal: its controls are escaped.
  if (!said.empty())
    text += "; it wrote:\n" + escapeControls(CutText(said, 2000, "\n... (", " more bytes)"));
  return Error(text);
}

class Engine {
 public:
  Engine(const SearchSettings& s, SearchResult& out)
      : s_(s), out_(out), book_([this] { return stopping(); }, s.reductionsPerSignature) {
    judge_.version = s.syntax.version;
    judge_.timeout = s.timeout;
    judge_.intAsFloat = s.syntax.intAsFloat;
  }

  Error run() {
    const Clock::time_point start = Clock::now();
    if (Error err = warmUp()) {
      startError_ = err;
    } else {
      runSlots();
    }
    if (s_.decoder) s_.decoder->Stop();
    if (s_.encoder) s_.encoder->Stop();

    out_.documents = documents_;
    out_.decoderDocuments = decoderDocuments_;
    out_.validDocuments = valid_;
    out_.undecided = undecided_;
    out_.cannotRepresent = cannotRepresent_;
    out_.findings = book_.Take();
    out_.notReduced = book_.NotReduced();
    out_.undecidedExamples = std::move(undecidedExamples_);
    out_.cannotRepresentExamples = std::move(cannotRepresentExamples_);
    out_.elapsed = std::chrono::duration_cast<Duration>(Clock::now() - start);
    out_.reducing = Duration(reducingNanos_.load());
    out_.interrupted = interrupted();
    out_.timeUp = !out_.interrupted && s_.until && Clock::now() >= *s_.until;
    return startError_;
  }

 private:
  bool interrupted() const { return s_.interrupted && s_.interrupted(); }
  bool timeUp() const { return s_.until && Clock::now() >= *s_.until; }
  bool stopping() const { return failed_ || interrupted() || timeUp(); }

  void runSlots() {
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
          lock.unlock();
          s_.progress(documents_.load(), book_.Findings());
          lock.lock();
        }
      }
    }
    for (std::thread& t : threads) t.join();
  }

  // A slot takes documents in order. A worker gets the next ones while
  // one is judged (sent_ahead.h); after a time-out, the documents sent ahead
  // to the worker that hung are given up and sent again, in order, to the
  // next one, which is first asked about the empty document, as any worker
  // after a time-out (judgeOnce).
  void work() {
    auto ahead = std::make_unique<SentAhead>(s_.decoder.get(), s_.encoder.get());
    std::deque<uint64_t> again;     // given back after a time-out, in order
    std::deque<toml::Value> trees;  // the trees sent ahead, in order
    std::deque<Limit> limits;       // the limit of each one sent ahead
    for (;;) {
      while (!stopping() && ahead->Room()) {
        uint64_t i = 0;
        if (!again.empty()) {
          i = again.front();
          again.pop_front();
        } else {
          i = next_++;
          if (s_.count != 0 && i >= s_.count) break;
        }
        const bool encoder = isEncoderDocument(i);
        Limit limit;
        limit.settings = judgeNow(s_.timeout, limit.cut);
        const Duration timeout = limit.settings.timeout;
        if (encoder) {
          trees.push_back(MakeTree(s_.seed, i, s_.syntax));
          ahead->Send(i, true, DescriptionText(trees.back()), timeout);
        } else {
          ahead->Send(i, false, MakeDocument(s_.seed, i, s_.syntax, s_.corpus), timeout);
        }
        limits.push_back(limit);
      }
      if (ahead->Empty() || stopping()) break;
      Answered a = ahead->Take();
      // A program run once per document runs now, under the limit of now.
      Limit limit = limits.front();
      limits.pop_front();
      if (!a.result) {
        limit.cut = false;
        limit.settings = judgeNow(s_.timeout, limit.cut);
      }
      bool timedOut = false;
      if (a.encoder) {
        toml::Value tree = std::move(trees.front());
        trees.pop_front();
        timedOut = tryTree(a.index, std::move(tree), a, limit, *ahead);
      } else {
        timedOut = tryDocument(a.index, std::move(a.input), a, limit, *ahead);
      }
      if (timedOut) {
        for (uint64_t i : ahead->Drop()) again.push_back(i);
        std::sort(again.begin(), again.end());
        trees.clear();
        limits.clear();
        ahead = std::make_unique<SentAhead>(s_.decoder.get(), s_.encoder.get());
        if (!stopping()) {
          if (s_.decoder) warmAfterTimeOut(*s_.decoder, false);
          if (s_.encoder) warmAfterTimeOut(*s_.encoder, true);
        }
      }
    }
    // What is left unjudged counts for nothing, and holds up no later
    // document's turn.
    for (uint64_t i : ahead->Drop()) book_.Judged(i);
    for (uint64_t i : again) book_.Judged(i);
    ahead.reset();
    std::lock_guard<std::mutex> lock(mu_);
    --running_;
    done_.notify_all();
  }

  // The settings a document was judged under: its limit cut to what was
  // left of the search's time, and cut set when it was.
  struct Limit {
    JudgeSettings settings;
    bool cut = false;
  };

  // The worker that timed out has been ended: its successor answers the
  // empty document first, so that the documents sent ahead to it are not
  // its first request, which has seconds more to answer.
  void warmAfterTimeOut(const Parser& p, bool encoder) {
    if (!p.Persistent() || !workerEnded(encoder)) return;
    bool cut = false;
    const JudgeSettings quick = judgeNow(s_.timeout, cut);
    workerEnded(encoder) =
        (encoder ? JudgeTree(p, toml::Value::table(), quick) : JudgeDocument(p, "", quick))
            .record.TimedOut;
  }

  bool isEncoderDocument(uint64_t i) const { return !s_.decoder || (s_.encoder && i % 2 == 1); }

  // A worker is first asked about the empty document (or tree), which
  // counts for nothing: one that cannot answer that, twice, is no worker
  // or not started as one (a wrong flag), and the search stops at once
  // with what it said. Once a worker has answered, a hang on the first
  // request of a new one is a finding like any other.
  Error warmUp() {
    for (const bool encoder : {false, true}) {
      const ParserPtr& p = encoder ? s_.encoder : s_.decoder;
      if (!p || !p->Persistent()) continue;
      for (int attempt = 0;; ++attempt) {
        bool cut = false;
        const JudgeSettings settings = judgeNow(s_.timeout, cut);
        const Verdict v = encoder ? JudgeTree(*p, toml::Value::table(), settings)
                                  : JudgeDocument(*p, "", settings);
        if (v.record.StopRun) return v.record.StopRun;
        if (v.answered || cut || stopping()) break;
        if (attempt == 1) return firstAnswersError(encoder ? "encoder" : "decoder", v.record);
      }
    }
    return Error();
  }

  // A program that cannot be started (or workers that never answer their
  // first request) stop the search rather than failing every document
  // alike; the document it came with counts for nothing.
  bool stoppedBy(const Verdict& v) {
    if (!v.record.StopRun) return false;
    std::lock_guard<std::mutex> lock(mu_);
    if (!startError_) startError_ = v.record.StopRun;
    failed_ = true;
    return true;
  }

  // The settings of a run that starts now: its limit cut to what is left
  // of the search's time, and cut set when it was.
  JudgeSettings judgeNow(Duration limit, bool& cut) const {
    JudgeSettings j = judge_;
    j.timeout = limit;
    if (s_.until) {
      const Duration left = std::chrono::duration_cast<Duration>(*s_.until - Clock::now());
      if (left < limit) {
        j.timeout = std::max(left, Duration(1));
        cut = true;
      }
    }
    return j;
  }

  // A time-out on a busy machine says more about the machine than about the
  // library: what timed out is tried once more with ten times the limit, and
  // only a second time-out stands. The reductions keep the first verdict,
  // whose limit they run under. As in a test run, the retries end once
  // several have timed out again: a program that hangs must not cost ten
  // times the limit for every document. None when the search's time ran
  // out before the time-out could be told.
  template <class Judge>
  std::optional<Verdict> judgeConfirmed(const Judge& judge) {
    bool cut = false;
    Verdict v = judge(judgeNow(s_.timeout, cut));
    return confirmed(std::move(v), cut, judge);
  }
  // The same for a first verdict already taken, whose limit was cut or not.
  template <class Judge>
  std::optional<Verdict> confirmed(Verdict v, bool cut, const Judge& judge) {
    if (!v.record.TimedOut || v.record.StopRun) return v;
    if (cut) return std::nullopt;
    {
      std::lock_guard<std::mutex> lock(mu_);
      if (!retries_.Left()) return v;
    }
    Verdict again = judge(judgeNow(RetryLimit(s_.timeout), cut));
    if (again.record.TimedOut && !again.record.StopRun && cut) return std::nullopt;
    std::lock_guard<std::mutex> lock(mu_);
    retries_.Note(again.record);
    return again.record.TimedOut && !again.record.StopRun ? v : again;
  }

  // Whether a candidate of a reduction gives the finding of v. A candidate
  // that times out is tried again, and gives a time-out finding only when
  // it times out again: one hiccup must not turn a real finding into
  // another document. A run cut short by the search's time gives nothing.
  template <class Judge>
  bool stillGives(const Verdict& v, const Judge& judge, Verdict& last) {
    if (interrupted()) return false;
    bool cut = false;
    Verdict c = judge(judgeNow(s_.timeout, cut));
    if (c.record.TimedOut && !c.record.StopRun) {
      if (cut || !v.record.TimedOut) return false;
      c = judge(judgeNow(s_.timeout, cut));
      if (cut && c.record.TimedOut) return false;
    }
    if (interrupted() || stoppedBy(c) || !SameFinding(c, v)) return false;
    last = std::move(c);
    return true;
  }

  // Counts what the search cannot judge and keeps the earliest examples;
  // true for a finding.
  bool isFinding(uint64_t i, const Verdict& v, bool encoder, const std::string& doc) {
    if (v.cannotRepresent) {
      ++cannotRepresent_;
      keepExample(cannotRepresentExamples_, i, v, encoder, doc);
      return false;
    }
    if (!v.finding) return false;
    if (v.undecided) {
      ++undecided_;
      keepExample(undecidedExamples_, i, v, encoder, doc);
      return false;
    }
    return true;
  }

  void keepExample(std::vector<Example>& examples, uint64_t i, const Verdict& v, bool encoder,
                   const std::string& doc) {
    std::lock_guard<std::mutex> lock(mu_);
    if (examples.size() >= s_.examples && (examples.empty() || examples.back().number < i)) return;
    Example e{i, encoder, doc, v.says, v.record.Output};
    for (std::string* text : {&e.document, &e.says, &e.output}) keepStart(*text);
    examples.insert(std::upper_bound(examples.begin(), examples.end(), i,
                                     [](uint64_t n, const Example& x) { return n < x.number; }),
                    std::move(e));
    if (examples.size() > s_.examples) examples.pop_back();
  }

  // Notes how long a program run once per document takes, and warns once
  // when its reductions will take long.
  void noteRun(const Parser& p, const Verdict& v) {
    if (p.Persistent()) return;
    runNanos_ += v.record.Elapsed.count();
    ++runs_;
  }
  void warnIfSlow(const Parser& p, const char* role) {
    if (p.Persistent() || !s_.notice || runs_ == 0) return;
    const int64_t mean = runNanos_ / static_cast<int64_t>(runs_.load());
    if (mean < kSlowRun.count() || warned_.exchange(true)) return;
    s_.notice(std::string("fuzz: a finding is reduced by running the ") + role +
              " once per step, a few hundred steps, and one run takes about " + nanosText(mean) +
              " here: reductions will take long. -worker makes them many " + "times faster.");
  }

  std::string key(const Verdict& v) const {
    return std::string(KindSlug(v.kind)) + "|" + v.signature + "|" + v.valueType;
  }

  ReduceLimits limits(const FindingBook::Ticket& ticket, const Verdict& v) const {
    ReduceLimits l;
    l.maxTrials = ticket.full ? s_.maxTrials : std::max<size_t>(s_.maxTrials / 10, 1);
    if (v.record.TimedOut) l.maxTrials = std::min(l.maxTrials, kHangTrials);
    l.version = s_.syntax.version;
    l.stop = [this] { return stopping(); };
    return l;
  }

  // A worker that timed out has been ended, and the next request would be
  // the first of a new one, which has several seconds more to answer: a
  // hang would cost that much on every step of a reduction. The new worker
  // is first asked about the empty document or tree, which it answers at
  // once.
  static bool& workerEnded(bool encoder) {
    thread_local bool ended[2] = {false, false};
    return ended[encoder ? 1 : 0];
  }
  template <class Judge>
  Verdict judgeOnce(const Parser& p, bool encoder, const Judge& judge, const JudgeSettings& j) {
    warmAfterTimeOut(p, encoder);
    Verdict v = judge(j);
    workerEnded(encoder) = v.record.TimedOut;
    return v;
  }

  // The verdict on input i from its first run (sent ahead), confirmed when
  // that timed out, and counted; none when it is no finding or says nothing
  // (cut short, interrupted, a program that cannot be started), and i is
  // then judged. timedOut: whether the first run timed out.
  template <class Again>
  std::optional<Verdict> judgeFirst(uint64_t i, bool encoder, Verdict first, const Limit& limit,
                                    const Again& again, const std::string& input, bool& timedOut) {
    timedOut = first.record.TimedOut;
    if (timedOut) workerEnded(encoder) = true;
    std::optional<Verdict> judged = confirmed(std::move(first), limit.cut, again);
    // Once interrupted, programs are being killed: their answers mean nothing.
    if (!judged || interrupted() || stoppedBy(*judged)) {
      book_.Judged(i);
      return std::nullopt;
    }
    ++documents_;
    if (!encoder) {
      ++decoderDocuments_;
      if (judged->valid) ++valid_;
    }
    noteRun(encoder ? *s_.encoder : *s_.decoder, *judged);
    if (!isFinding(i, *judged, encoder, input)) {
      book_.Judged(i);
      return std::nullopt;
    }
    return judged;
  }

  // Judges document i, whose first run was sent ahead (a); true when that
  // run timed out.
  bool tryDocument(uint64_t i, std::string doc, Answered& a, const Limit& limit, SentAhead& ahead) {
    // Every run but the first goes to the program itself, its workers
    // handed back first.
    const auto judge = [&](const std::string& d) {
      return [&](const JudgeSettings& j) {
        ahead.Park();
        return judgeOnce(
            *s_.decoder, false,
            [&](const JudgeSettings& k) { return JudgeDocument(*s_.decoder, d, k); }, j);
      };
    };
    bool timedOut = false;
    std::optional<Verdict> judged = judgeFirst(
        i, false,
        JudgeDocument(AnsweredParser(*s_.decoder, std::move(a.result)), doc, limit.settings), limit,
        judge(doc), doc, timedOut);
    if (!judged) return timedOut;
    const Verdict v = std::move(*judged);
    const toml::Version version = s_.syntax.version;
    const auto ticket = book_.Decide(i, key(v), DocumentConstructs(doc, version));
    if (!ticket) return timedOut;
    warnIfSlow(*s_.decoder, "decoder");
    const Clock::time_point start = Clock::now();
    Finding f;
    f.first = i;
    f.originalSize = doc.size();
    Verdict last = v;
    const DocumentCheck check = [&](const std::string& candidate) {
      return stillGives(v, judge(candidate), last);
    };
    f.reduced = ReduceDocument(doc, check, limits(*ticket, v)).complete;
    f.shape = DocumentShape(doc, version);
    const Constructs constructs = DocumentConstructs(doc, version);
    f.document = std::move(doc);
    file(*ticket, std::move(f), std::move(last), constructs, DocumentConstructNames,
         DocumentConstructsToExplain, start);
    return timedOut;
  }

  // The same for tree i, given to the encoder.
  bool tryTree(uint64_t i, toml::Value tree, Answered& a, const Limit& limit, SentAhead& ahead) {
    const auto judge = [&](const toml::Value& t) {
      return [&](const JudgeSettings& j) {
        ahead.Park();
        return judgeOnce(
            *s_.encoder, true, [&](const JudgeSettings& k) { return JudgeTree(*s_.encoder, t, k); },
            j);
      };
    };
    bool timedOut = false;
    std::optional<Verdict> judged = judgeFirst(
        i, true, JudgeTree(AnsweredParser(*s_.encoder, std::move(a.result)), tree, limit.settings),
        limit, judge(tree), a.input, timedOut);
    if (!judged) return timedOut;
    const Verdict v = std::move(*judged);
    const auto ticket = book_.Decide(i, key(v), TreeConstructs(tree));
    if (!ticket) return timedOut;
    warnIfSlow(*s_.encoder, "encoder");
    const Clock::time_point start = Clock::now();
    Finding f;
    f.first = i;
    f.originalSize = a.input.size();  // the description the encoder got
    Verdict last = v;
    const TreeCheck check = [&](const toml::Value& candidate) {
      return Describable(candidate) && stillGives(v, judge(candidate), last);
    };
    f.reduced = ReduceTree(tree, check, limits(*ticket, v)).complete;
    f.shape = TreeShape(tree);
    f.document = DescriptionText(tree);
    const Constructs constructs = TreeConstructs(tree);
    f.tree = std::move(tree);
    file(*ticket, std::move(f), std::move(last), constructs, TreeConstructNames,
         TreeConstructsToExplain, start);
    return timedOut;
  }

  // Files a reduced finding. Faults are one finding when they end alike and
  // say the same, whatever the document; the others when their reduced
  // documents have the same shape.
  void file(const FindingBook::Ticket& ticket, Finding f, Verdict last, Constructs constructs,
            std::string (*names)(Constructs), Constructs (*toExplain)(Constructs),
            Clock::time_point start) {
    reducingNanos_ += std::chrono::duration_cast<Duration>(Clock::now() - start).count();
    f.kind = last.kind;
    f.signature = last.signature;
    // Nothing else tells the faults of these kinds apart.
    if (f.kind == FindingKind::RejectsValid || f.kind == FindingKind::Refuses ||
        f.kind == FindingKind::WritesInvalid)
      f.signature = names(constructs);
    f.valid = last.valid;
    for (std::string* text : {&last.record.Output, &last.record.Failure, &last.record.Stderr,
                              &last.record.Input, &last.record.Want, &last.says})
      keepStart(*text);
    const bool fault = f.kind == FindingKind::DecoderFault || f.kind == FindingKind::EncoderFault;
    // The type of the value where they differ is in the shape, as the kind
    // of its literal.
    std::string group =
        std::string(KindSlug(f.kind)) + "|" + f.signature + "|" + (fault ? "" : f.shape);
    f.verdict = std::move(last);
    book_.Done(ticket, std::move(f), toExplain(constructs), std::move(group));
  }

  const SearchSettings& s_;
  SearchResult& out_;
  JudgeSettings judge_;
  FindingBook book_;
  std::atomic<uint64_t> next_{0}, documents_{0}, decoderDocuments_{0}, valid_{0}, undecided_{0},
      cannotRepresent_{0}, runs_{0};
  std::atomic<int64_t> runNanos_{0}, reducingNanos_{0};
  std::atomic<bool> failed_{false}, warned_{false};
  std::mutex mu_;  // guards the members below
  std::condition_variable done_;
  size_t running_ = 0;
  RetryBudget retries_;
  std::vector<Example> undecidedExamples_, cannotRepresentExamples_;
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
  GeneratedDocument doc =
      GenerateDocument(rng, syntax, {.tree = false, .redefinitions = pick == 1});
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
