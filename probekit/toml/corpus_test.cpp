// Our reader, writer and descriptions against the test corpus: every valid
// document reads as its description says, the writer's text of each
// description reads back as the document, and every invalid document is
// rejected, each under the TOML versions that run the test.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "probekit/corpus/glob.h"
#include "probekit/corpus/versions.h"
#include "probekit/toml/description.h"
#include "probekit/toml/reader.h"
#include "probekit/toml/writer.h"

namespace probekit::toml {
namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Test names (paths without ".toml") that a version runs.
std::vector<std::string> testsOf(const std::string& version) {
  const versionSpec& spec = versions().at(version);
  std::vector<std::string> names;
  for (const auto& e : fs::recursive_directory_iterator(CORPUS_DIR)) {
    const std::string rel = fs::relative(e.path(), CORPUS_DIR).generic_string();
    if (!e.is_regular_file() || e.path().extension() != ".toml") continue;
    const std::string name = rel.substr(0, rel.size() - 5);
    bool excluded = false;
    for (const std::string& pattern : spec.exclude) excluded = excluded || globMatch(pattern, name);
    if (!excluded) names.push_back(name);
  }
  return names;
}

struct VersionCase {
  const char* name;
  Version version;
};

void PrintTo(const VersionCase& c, std::ostream* os) {
  *os << c.name;
}

class TomlCorpus : public testing::TestWithParam<VersionCase> {};

TEST_P(TomlCorpus, AgreesWithEveryTest) {
  const VersionCase vc = GetParam();
  int valid = 0, invalid = 0;
  for (const std::string& name : testsOf(vc.name)) {
    const fs::path base = fs::path(CORPUS_DIR) / name;
    const std::string doc = slurp(base.string() + ".toml");
    Value tree;
    const Error e = read(doc, vc.version, tree);
    if (name.rfind("invalid/", 0) == 0) {
      invalid++;
      EXPECT_TRUE(e) << name << " is accepted";
      continue;
    }
    valid++;
    if (e) {
      ADD_FAILURE() << name << " is rejected: " << e.text();
      continue;
    }
    // Compared through our own reading of the description, so that texts
    // that denote one value ("1.0" and "1" for a float) compare equal.
    Value described;
    if (const Error d =
            fromDescription(nlohmann::json::parse(slurp(base.string() + ".json")), described)) {
      ADD_FAILURE() << name << ": description not read: " << d.text();
      continue;
    }
    const nlohmann::json want = toDescription(described);
    EXPECT_EQ(toDescription(tree), want) << name;

    const std::string written = write(described, vc.version);
    Value back;
    if (const Error r = read(written, vc.version, back)) {
      ADD_FAILURE() << name << ": written text not read: " << r.text() << "\n" << written;
      continue;
    }
    EXPECT_EQ(toDescription(back), want) << name << ", written as:\n" << written;
  }
  EXPECT_GT(valid, 0);
  EXPECT_GT(invalid, 0);
}

INSTANTIATE_TEST_SUITE_P(Versions, TomlCorpus,
                         testing::Values(VersionCase{"1.0.0", Version::V1_0_0},
                                         VersionCase{"1.1.0", Version::V1_1_0}),
                         [](const auto& info) {
                           return std::string(info.param.version == Version::V1_0_0 ? "V1_0_0"
                                                                                    : "V1_1_0");
                         });

}  // namespace
}  // namespace probekit::toml
