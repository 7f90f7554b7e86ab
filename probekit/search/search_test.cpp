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
// for every one of them.
TEST(Search, RetriesEndOnceSeveralHaveTimedOutAgain) {
  auto calls = std::make_shared<std::atomic<int>>(0);
  SearchSettings s = settings(20);
  s.parallel = 1;
  s.timeout = std::chrono::milliseconds(1);
  s.reductionsPerKind = 1;
  s.maxTrials = 1;
  s.decoder = decoder([calls](std::string_view doc) {
    ++*calls;
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    return ReferenceDecode(doc, V1_0_0);
  });
  SearchResult r;
  ASSERT_FALSE(Search(s, r));
  EXPECT_EQ(r.documents, 20u);
  // 20 documents, 3 retries, a reduction trial or two; not 20 retries.
  EXPECT_LE(calls->load(), 20 + kRetryStopInARow + 2);
}

// The same seed finds the same in any number of slots, also when a kind of
// finding is seen more often than it is reduced and the first documents are
// answered last.
TEST(Search, GivesTheSameFindingsWhateverTheParallelism) {
  auto run = [](int64_t parallel) {
    SearchSettings s = settings(800);
    s.parallel = parallel;
    s.reductionsPerKind = 3;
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
  EXPECT_GT(one.notReduced, 0u);
  EXPECT_EQ(one.notReduced, four.notReduced);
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

// Past a number of reductions a kind of finding is only counted.
TEST(Search, CountsWithoutReducingOnceAKindIsWellKnown) {
  SearchSettings s = settings(300);
  s.reductionsPerKind = 2;
  s.decoder = decoder([](std::string_view) { return Answer{1, "no"}; });
  SearchResult r;
  ASSERT_FALSE(Search(s, r));
  // Every valid document is rejected; all reduce to the empty document. A
  // document whose integers need more than 64 bits may be rejected.
  ASSERT_EQ(r.findings.size(), 1u);
  EXPECT_EQ(r.findings[0].document, "");
  EXPECT_EQ(r.findings[0].count, 2u);
  uint64_t within64Bits = 0;
  for (uint64_t i = 0; i < s.count; ++i) {
    toml::Value tree;
    within64Bits += !toml::read(MakeDocument(s.seed, i, Syntax(), s.corpus), V1_0_0, tree);
  }
  EXPECT_LT(within64Bits, r.validDocuments);
  EXPECT_EQ(r.findings[0].count + r.notReduced, within64Bits);
}

}  // namespace
}  // namespace probekit::search
