#include "probekit/search/random.h"

#include <gtest/gtest.h>

#include <limits>
#include <set>

#include "probekit/search/search.h"

namespace probekit::search {
namespace {

uint64_t fnv1a(uint64_t h, std::string_view s) {
  for (unsigned char c : s) h = (h ^ c) * 0x100000001B3ULL;
  return h;
}

TEST(Random, DrawsStayInTheirRanges) {
  Random rng(1);
  std::set<uint64_t> seen;
  for (int i = 0; i < 10000; ++i) {
    const uint64_t b = rng.below(7);
    ASSERT_LT(b, 7u);
    seen.insert(b);
    const int64_t v = rng.between(-3, 3);
    ASSERT_TRUE(v >= -3 && v <= 3);
  }
  EXPECT_EQ(seen.size(), 7u);
  const int64_t lo = std::numeric_limits<int64_t>::min(), hi = std::numeric_limits<int64_t>::max();
  (void)rng.between(lo, hi);  // the whole range, without overflow
  EXPECT_EQ(rng.between(5, 5), 5);
}

// The contract of a seed: the same seed, version and flags give the same
// documents in the same order on every machine. The digests pin the first
// documents and trees of one seed; they change only with a deliberate
// change of the generators, and then the new values go here.
TEST(Random, SameSeedGivesTheSameDocumentsEverywhere) {
  struct Case {
    const char* version;
    toml::Version v;
    uint64_t documents, trees;
  };
  const Case cases[] = {
      {"1.0.0", toml::Version::V1_0_0, 0xea2b99025255760b, 0x92c3fef454a7d329},
      {"1.1.0", toml::Version::V1_1_0, 0xedb8c5ad79337c1e, 0x92c3fef454a7d329},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> corpus = CorpusDocuments(c.version);
    const Syntax syntax{c.v, false};
    uint64_t docs = 0xCBF29CE484222325ULL, trees = docs;
    for (uint64_t i = 0; i < 300; ++i) {
      docs = fnv1a(docs, MakeDocument(42, i, syntax, corpus));
      trees = fnv1a(trees, DescriptionText(MakeTree(42, i, syntax)));
    }
    EXPECT_EQ(docs, c.documents) << c.version << std::hex << " documents 0x" << docs;
    EXPECT_EQ(trees, c.trees) << c.version << std::hex << " trees 0x" << trees;
  }
}

TEST(Random, DocumentsDependOnSeedAndNumber) {
  const Syntax syntax;
  EXPECT_NE(MakeDocument(1, 0, syntax, {}), MakeDocument(2, 0, syntax, {}));
  EXPECT_NE(MakeDocument(1, 0, syntax, {}), MakeDocument(1, 1, syntax, {}));
  EXPECT_EQ(MakeDocument(1, 5, syntax, {}), MakeDocument(1, 5, syntax, {}));
}

}  // namespace
}  // namespace probekit::search
