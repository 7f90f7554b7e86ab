#include "probekit/search/document.h"

#include <gtest/gtest.h>

#include "probekit/search/invalidate.h"
#include "probekit/search/search.h"
#include "probekit/text/quote.h"
#include "probekit/toml/description.h"
#include "probekit/toml/reader.h"

namespace probekit::search {
namespace {

constexpr toml::Version kVersions[] = {toml::Version::V1_0_0, toml::Version::V1_1_0};

// Every generated document is valid TOML of its version and reads as the
// tree it was made from: a fault of the generator or of our reader shows
// here, before it can pass for a finding.
TEST(GeneratedDocument, ReadsAsItsOwnTree) {
  for (toml::Version version : kVersions) {
    const Syntax syntax{version, false};
    for (uint64_t seed = 0; seed < 3000; ++seed) {
      Random rng(seed);
      const GeneratedDocument doc = GenerateDocument(rng, syntax);
      toml::Value read;
      const Error err = toml::read(doc.text, version, read);
      ASSERT_FALSE(err) << "seed " << seed << ": " << err.text() << "\n" << quote(doc.text);
      ASSERT_EQ(toml::toDescription(read), toml::toDescription(doc.tree)) << "seed " << seed << "\n"
                                                                          << quote(doc.text);
    }
  }
}

// The forms the model promises turn up; a change that loses one of them
// would quietly narrow the search.
TEST(GeneratedDocument, UsesEveryForm) {
  const char* const kForms[] = {"[[",  "\r\n", "'''", "\"\"\"", "0x", "0o",   "0b",  "inf",
                                "nan", "e",    "{",   "#",      "_",  "\\u",  "\\U", "Z",
                                "T",   "\t",   "'",   "= [",    "-0", "\\\n", "\\t"};
  for (toml::Version version : kVersions) {
    std::string all;
    for (uint64_t seed = 0; seed < 400; ++seed) {
      Random rng(seed);
      all += GenerateDocument(rng, Syntax{version, false}).text;
    }
    for (const char* form : kForms) EXPECT_NE(all.find(form), std::string::npos) << quote(form);
    const bool newEscapes =
        all.find("\\e") != std::string::npos || all.find("\\x") != std::string::npos;
    EXPECT_EQ(newEscapes, version == toml::Version::V1_1_0);
  }
}

TEST(GeneratedDocument, KeepsIntegersExactForLibrariesOfFloats) {
  for (uint64_t seed = 0; seed < 300; ++seed) {
    Random rng(seed);
    const GeneratedDocument doc = GenerateDocument(rng, Syntax{toml::Version::V1_0_0, true});
    const std::string json = toml::toDescription(doc.tree).dump();
    EXPECT_EQ(json.find("9223372036854775807"), std::string::npos) << seed;
  }
}

TEST(Invalidate, MakesNearlyEveryDocumentInvalid) {
  for (toml::Version version : kVersions) {
    const Syntax syntax{version, false};
    int invalid = 0;
    const int total = 1500;
    for (int seed = 0; seed < total; ++seed) {
      Random rng(seed);
      const GeneratedDocument doc = GenerateDocument(rng, syntax);
      toml::Value ignored;
      if (toml::read(Invalidate(rng, doc, syntax), version, ignored)) ++invalid;
    }
    EXPECT_GE(invalid, total * 9 / 10);
  }
}

// The mix of a run: at least 40% valid documents, from all three sources.
TEST(MakeDocument, MixesSourcesWithEnoughValidDocuments) {
  for (const char* name : {"1.0.0", "1.1.0"}) {
    const toml::Version version =
        std::string(name) == "1.0.0" ? toml::Version::V1_0_0 : toml::Version::V1_1_0;
    const std::vector<std::string> corpus = CorpusDocuments(name);
    ASSERT_GT(corpus.size(), 600u);
    int valid = 0, sources[3] = {};
    const int total = 2000;
    for (int i = 0; i < total; ++i) {
      Source source;
      const std::string doc = MakeDocument(7, i, Syntax{version, false}, corpus, &source);
      ++sources[static_cast<int>(source)];
      toml::Value ignored;
      if (!toml::read(doc, version, ignored)) ++valid;
    }
    EXPECT_GE(valid, total * 40 / 100) << name;
    for (int n : sources) EXPECT_GT(n, total / 10) << name;
  }
}

}  // namespace
}  // namespace probekit::search
