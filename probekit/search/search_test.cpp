#include "probekit/search/search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <regex>
#include <set>
#include <thread>

#include "probekit/process/timeout_retry.h"
#include "probekit/search/in_process_library.h"
#include "probekit/search/tokens.h"
#include "probekit/text/quote.h"

namespace probekit::search {
namespace {

using enum toml::Version;

SearchSettings settings(uint64_t count) {
  SearchSettings s;
  s.seed = 11;
  s.count = count;
  s.parallel = 2;
  s.corpus = CorpusDocuments("1.0.0");
  return s;
}

ParserPtr decoder(std::function<Answer(std::string_view)> fn) {
  return std::make_shared<InProcessLibrary>(std::move(fn));
}

ParserPtr referenceDecoder() {
  return decoder([](std::string_view doc) { return ReferenceDecode(doc, V1_0_0); });
}

ParserPtr referenceEncoder() {
  return decoder([](std::string_view d) { return ReferenceEncode(d, V1_0_0); });
}

std::string findingsText(const SearchResult& r) {
  std::string out;
  for (const Finding& f : r.findings)
    out += std::string(KindText(f.kind)) + " " + f.signature + ": " + quote(f.document) + "\n";
  return out;
}

// Our reader and writer agree with themselves: a search against them finds
// nothing, and every document is tried.
TEST(Search, FindsNothingInTheReference) {
  SearchSettings s = settings(3000);
  s.decoder = referenceDecoder();
  s.encoder = referenceEncoder();
  SearchResult r;
  ASSERT_FALSE(Search(s, r));
  EXPECT_TRUE(r.findings.empty()) << findingsText(r);
  EXPECT_EQ(r.documents, 3000u);
  EXPECT_EQ(r.decoderDocuments, 1500u);
  EXPECT_EQ(r.undecided + r.notReduced, 0u);
  EXPECT_GE(r.validDocuments * 100, r.decoderDocuments * 40);
}

// One fault planted in the reference at a time: each is found and reduced
// to a line or two.
TEST(Search, FindsAndReducesPlantedFaults) {
  struct Case {
    const char* name;
    bool encoder;
    std::function<Answer(std::string_view)> library;
    std::vector<FindingKind> kinds;
  };
  const Case cases[] = {
      {"accepts a leading zero",
       false,
       [](std::string_view doc) {
         Answer a = ReferenceDecode(doc, V1_0_0);
         if (a.exit == 1 && a.text.find("leading zeros") != std::string::npos)
           return Answer{0, "{}"};
         return a;
       },
       {FindingKind::AcceptsInvalid}},
      {"crashes on a key longer than 100 bytes",
       false,
       [](std::string_view doc) {
         for (const std::string& t : SplitTokens(doc))
           if (t.size() > 100) return Answer{134, "abort"};
         return ReferenceDecode(doc, V1_0_0);
       },
       {FindingKind::DecoderFault}},
      {"writes integral floats as integers",
       true,
       [](std::string_view d) {
         Answer a = ReferenceEncode(d, V1_0_0);
         a.text = std::regex_replace(a.text, std::regex("= (-?[0-9]+)\\.0\n"), "= $1\n");
         return a;
       },
       // Integral floats beyond 64 bits become integers out of range.
       {FindingKind::WritesOtherValues, FindingKind::WritesInvalid}},
  };
  for (const Case& c : cases) {
    SearchSettings s = settings(1500);
    (c.encoder ? s.encoder : s.decoder) = decoder(c.library);
    SearchResult r;
    ASSERT_FALSE(Search(s, r));
    ASSERT_FALSE(r.findings.empty()) << c.name;
    for (const Finding& f : r.findings) {
      EXPECT_NE(std::find(c.kinds.begin(), c.kinds.end(), f.kind), c.kinds.end())
          << c.name << "\n"
          << findingsText(r);
      EXPECT_TRUE(f.reduced) << c.name;
      if (!c.encoder) {
        EXPECT_LE(SplitLines(f.document).size(), 3u) << c.name << quote(f.document);
      }
    }
    const uint64_t counted = [&] {
      uint64_t n = r.notReduced;
      for (const Finding& f : r.findings) n += f.count;
      return n;
    }();
    EXPECT_GE(counted, r.findings.size()) << c.name;
  }
}

// A program that misses its limit once, as on a busy machine, is no finding;
// one that misses it again is a fault.
TEST(Search, ATimeOutCountsOnlyWhenItHappensAgain) {
  for (const bool always : {false, true}) {
    // Slow on one document in fifty: the first time only (past the limit),
    // or every time (past ten times the limit).
    auto seen = std::make_shared<std::set<std::string>>();
    auto mu = std::make_shared<std::mutex>();
    SearchSettings s = settings(200);
    s.timeout = std::chrono::milliseconds(10);
    s.maxTrials = 10;  // the reductions are beside the point here
    s.decoder = decoder([=](std::string_view doc) {
      bool slow = std::hash<std::string_view>()(doc) % 50 == 0;
      if (slow && !always) {
        std::lock_guard<std::mutex> lock(*mu);
        slow = seen->insert(std::string(doc)).second;
      }
      if (slow) std::this_thread::sleep_for(std::chrono::milliseconds(always ? 150 : 20));
      return ReferenceDecode(doc, V1_0_0);
    });
    SearchResult r;
    ASSERT_FALSE(Search(s, r));
    if (always) {
      ASSERT_FALSE(r.findings.empty());
      for (const Finding& f : r.findings) EXPECT_EQ(f.kind, FindingKind::DecoderFault);
    } else {
      EXPECT_TRUE(r.findings.empty()) << findingsText(r);
    }
  }
}

// A program that hangs on every document is not given ten times the limit
// for every one of them, and its finding is reduced in a few steps.
TEST(Search, RetriesEndOnceSeveralHaveTimedOutAgain) {
  auto calls = std::make_shared<std::atomic<int>>(0);
  SearchSettings s = settings(20);
  s.parallel = 1;
  s.timeout = std::chrono::milliseconds(1);
  s.decoder = decoder([calls](std::string_view doc) {
    ++*calls;
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    return ReferenceDecode(doc, V1_0_0);
  });
  SearchResult r;
  ASSERT_FALSE(Search(s, r));
  EXPECT_EQ(r.documents, 20u);
  ASSERT_EQ(r.findings.size(), 1u) << findingsText(r);
  EXPECT_EQ(r.findings[0].count, 20u);
  // 20 documents, 3 retries, and a reduction of a few steps that each time
  // out twice; not 20 retries, nor 20 reductions.
  EXPECT_LE(calls->load(), 20 + kRetryStopInARow + 2 * 8);
}

// The same seed finds the same in any number of slots, also when a kind of
// finding is seen more often than it is reduced and the first documents are
// answered last.
TEST(Search, GivesTheSameFindingsWhateverTheParallelism) {
  auto run = [](int64_t parallel) {
    SearchSettings s = settings(800);
    s.parallel = parallel;
    s.reductionsPerSignature = 3;
    auto calls = std::make_shared<std::atomic<int>>(0);
    s.decoder = decoder([calls](std::string_view doc) {
      if ((*calls)++ < 3) std::this_thread::sleep_for(std::chrono::milliseconds(200));
      Answer a = ReferenceDecode(doc, V1_0_0);
      // Drops the first member of every table that has a float.
      if (a.exit == 0 && a.text.find("\"float\"") != std::string::npos) a.text = "{}";
      return a;
    });
    SearchResult r;
    EXPECT_FALSE(Search(s, r));
    return r;
  };
  const SearchResult one = run(1), four = run(4);
  ASSERT_EQ(findingsText(one), findingsText(four));
  ASSERT_FALSE(one.findings.empty());
  for (size_t i = 0; i < one.findings.size(); ++i) {
    EXPECT_EQ(one.findings[i].first, four.findings[i].first);
    EXPECT_EQ(one.findings[i].count, four.findings[i].count);
  }
}

TEST(Search, StopsWhenAskedOrWhenTimeIsUp) {
  std::atomic<bool> stop{false};
  SearchSettings s = settings(0);  // no bound but these
  s.interrupted = [&] { return stop.load(); };
  s.decoder = decoder([&](std::string_view doc) {
    stop = true;  // after the first document
    return ReferenceDecode(doc, V1_0_0);
  });
  SearchResult r;
  ASSERT_FALSE(Search(s, r));
  EXPECT_TRUE(r.interrupted);
  EXPECT_LE(r.documents, 2u);  // what was in flight does not count

  s = settings(0);
  s.decoder = referenceDecoder();
  s.until = Clock::now() + std::chrono::milliseconds(50);
  ASSERT_FALSE(Search(s, r));
  EXPECT_TRUE(r.timeUp);
  EXPECT_FALSE(r.interrupted);
  EXPECT_GT(r.documents, 0u);
}

// Every document that gives a finding is counted with the finding that
// explains it: the counts add up to the documents.
TEST(Search, CountsEveryDocumentWithTheFindingThatExplainsIt) {
  SearchSettings s = settings(300);
  s.decoder = decoder([](std::string_view) { return Answer{1, "no"}; });
  SearchResult r;
  ASSERT_FALSE(Search(s, r));
  // Every valid document is rejected; all reduce to the empty document. A
  // document whose integers need more than 64 bits may be rejected.
  ASSERT_EQ(r.findings.size(), 1u) << findingsText(r);
  EXPECT_EQ(r.findings[0].document, "");
  uint64_t within64Bits = 0;
  for (uint64_t i = 0; i < s.count; ++i) {
    toml::Value tree;
    within64Bits += !toml::read(MakeDocument(s.seed, i, Syntax(), s.corpus), V1_0_0, tree);
  }
  EXPECT_LT(within64Bits, r.validDocuments);
  EXPECT_EQ(r.findings[0].count, within64Bits);
  EXPECT_EQ(r.notReduced, 0u);
}

// Three faults of one kind, each its own finding: a later fault of a kind
// seen often already is not hidden behind the first.
TEST(Search, ShowsEveryFaultOfOneKind) {
  SearchSettings s = settings(2000);
  s.seed = 2;
  s.reductionsPerSignature = 1;
  s.decoder = decoder([](std::string_view doc) {
    Answer a = ReferenceDecode(doc, V1_0_0);
    if (a.exit == 1) {
      // Accepts an underscore at the end of an integer, an offset after a
      // local time and a date cut short.
      std::string fixed = std::regex_replace(
          std::string(doc), std::regex("(^|[ =\\[,{])([+-]?[0-9]+)_(?![0-9A-Za-z_.])"), "$1$2");
      fixed = std::regex_replace(fixed, std::regex("\\b([0-9]{2}:[0-9]{2}:[0-9]{2})Z"), "$1");
      fixed = std::regex_replace(fixed, std::regex("\\b([0-9]{4}-[0-9]{2})-([^0-9]|$)"), "$1-01$2");
      if (fixed != doc && ReferenceDecode(fixed, V1_0_0).exit == 0) return Answer{0, "{}"};
    }
    return a;
  });
  SearchResult r;
  ASSERT_FALSE(Search(s, r));
  std::set<std::string> reasons;
  for (const Finding& f : r.findings) {
    EXPECT_EQ(f.kind, FindingKind::AcceptsInvalid) << findingsText(r);
    reasons.insert(f.signature);
  }
  EXPECT_EQ(reasons,
            (std::set<std::string>{"invalid integer: an underscore at the end of the digits",
                                   "invalid date-time: an offset after a local time",
                                   "invalid date-time: a date cut short"}))
      << findingsText(r);
}

// A library with one fault shows it once, or twice, not once for every
// form it takes in the documents.
TEST(Search, ShowsOneFaultOnce) {
  SearchSettings s = settings(1500);
  s.encoder = decoder([](std::string_view d) {
    // Writes keys with a space without quotes.
    Answer a = ReferenceEncode(d, V1_0_0);
    a.text = std::regex_replace(a.text, std::regex("\"([A-Za-z0-9_-]+ [A-Za-z0-9_ -]*)\"( *[=.])"),
                                "$1$2");
    return a;
  });
  SearchResult r;
  ASSERT_FALSE(Search(s, r));
  ASSERT_FALSE(r.findings.empty());
  EXPECT_LE(r.findings.size(), 2u) << findingsText(r);
}

// A program that misses its limit once during a reduction, as on a busy
// machine, does not make the step's candidate a time-out finding: the
// finding stays a document on which the library really hangs.
TEST(Search, ATimeOutInAReductionStepCountsOnlyWhenItRepeats) {
  auto seen = std::make_shared<std::set<std::string>>();
  auto mu = std::make_shared<std::mutex>();
  SearchSettings s = settings(150);
  s.timeout = std::chrono::milliseconds(20);
  s.decoder = decoder([=](std::string_view doc) {
    // A real hang, past ten times the limit.
    if (doc.find("[[") != std::string_view::npos)
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
    bool hiccup;
    {
      std::lock_guard<std::mutex> lock(*mu);
      hiccup = seen->insert(std::string(doc)).second && seen->size() % 3 == 0;
    }
    if (hiccup) std::this_thread::sleep_for(std::chrono::milliseconds(30));
    return ReferenceDecode(doc, V1_0_0);
  });
  SearchResult r;
  ASSERT_FALSE(Search(s, r));
  ASSERT_FALSE(r.findings.empty());
  for (const Finding& f : r.findings) {
    EXPECT_EQ(f.kind, FindingKind::DecoderFault);
    EXPECT_NE(f.document.find("[["), std::string::npos) << quote(f.document);
  }
}

// What the program cannot represent in its language is counted apart and
// kept as an example, never a finding.
TEST(Search, CountsWhatTheProgramCannotRepresentApart) {
  SearchSettings s = settings(400);
  s.examples = 2;
  s.decoder = decoder([](std::string_view doc) {
    Answer a = ReferenceDecode(doc, V1_0_0);
    if (a.exit == 0 && a.text.find("\"date-local\"") != std::string::npos)
      return Answer{3, "no such date in this language"};
    return a;
  });
  SearchResult r;
  ASSERT_FALSE(Search(s, r));
  EXPECT_TRUE(r.findings.empty()) << findingsText(r);
  EXPECT_GT(r.cannotRepresent, 0u);
  ASSERT_EQ(r.cannotRepresentExamples.size(), 2u);
  EXPECT_LT(r.cannotRepresentExamples[0].number, r.cannotRepresentExamples[1].number);
  EXPECT_EQ(r.cannotRepresentExamples[0].output, "no such date in this language\n");
}

// A parser that records the deadlines it is given.
class Deadlines : public Parser {
 public:
  std::vector<std::string> Cmd() const override { return {"deadlines"}; }
  RunResult Run(Deadline deadline, std::string_view) const override {
    std::lock_guard<std::mutex> lock(mu);
    latest = std::max(latest, deadline);
    RunResult r;
    r.pid = 1;
    std::this_thread::sleep_until(deadline);  // hangs
    r.output = "\n";
    return r;
  }
  mutable std::mutex mu;
  mutable Deadline latest{};
};

// -time bounds every run of the program, the retries of time-outs with ten
// times the limit and the steps of reductions included.
TEST(Search, EndsWhenTimeIsUpRetriesAndReductionsToo) {
  auto hangs = std::make_shared<Deadlines>();
  SearchSettings s = settings(0);
  s.timeout = std::chrono::milliseconds(500);
  s.decoder = hangs;
  s.until = Clock::now() + std::chrono::milliseconds(600);
  SearchResult r;
  ASSERT_FALSE(Search(s, r));
  EXPECT_TRUE(r.timeUp);
  // A retry would run for ten times the limit, 5 s; a second is room enough
  // for the moments between the limit and the start of a run.
  EXPECT_LE(hangs->latest, *s.until + std::chrono::seconds(1));
}

// A worker that cannot answer even the empty document, twice, each time
// started anew (a wrong flag: it prints its usage and ends), stops the
// search before it starts, with what it said.
TEST(Search, StopsAtOnceWhenWorkersCannotAnswer) {
  class NoWorker : public InProcessLibrary {
   public:
    NoWorker() : InProcessLibrary([](std::string_view) { return Answer{}; }) {}
    bool Persistent() const override { return true; }
    RunResult Run(Deadline, std::string_view) const override {
      ++calls;
      RunResult r;
      r.pid = 1;
      r.output = "usage: decoder [--strict]\n";
      r.outputFromStderr = true;
      r.err = Error("the worker ended before it answered: exit status 2");
      return r;
    }
    mutable std::atomic<int> calls{0};
  };
  auto worker = std::make_shared<NoWorker>();
  SearchSettings s = settings(1000);
  s.decoder = worker;
  SearchResult r;
  const Error err = Search(s, r);
  ASSERT_TRUE(err);
  EXPECT_EQ(err.text(),
            "the decoder failed its first request twice, each time with a new worker: the worker "
            "ended before it answered: exit status 2; it wrote:\nusage: decoder [--strict]");
  EXPECT_EQ(worker->calls.load(), 2);
  EXPECT_EQ(r.documents, 0u);
}

}  // namespace
}  // namespace probekit::search
