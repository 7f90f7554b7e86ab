// Facts about the built-in corpus that the runner and the reports rely on.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "probekit/runner.h"

namespace probekit {
namespace {

// Tallies of test names by their top directory.
struct Counts {
  int valid = 0, encoder = 0, invalid = 0;
};

// Counts each name by prefix (rfind at 0 matches only at the start); a name under none of the
// three directories is counted nowhere.
Counts count(const std::vector<std::string>& names) {
  Counts c;
  for (const auto& n : names) {
    if (n.rfind("valid/", 0) == 0) ++c.valid;
    if (n.rfind("encoder/", 0) == 0) ++c.encoder;
    if (n.rfind("invalid/", 0) == 0) ++c.invalid;
  }
  return c;
}

// Only the version is set before NewRunner fills in the rest; a failing List is reported as a test
// failure, yet the names gathered so far are still returned.
std::vector<std::string> list(const std::string& version) {
  Runner r;
  r.Version = version;
  r = NewRunner(r);
  std::vector<std::string> names;
  Error err = r.List(names);
  EXPECT_FALSE(err) << err.text();
  return names;
}

TEST(Corpus, TestsPerVersion) {
  struct Case {
    const char* version;
    int valid, invalid;
  } cases[] = {{"1.0.0", 205, 473}, {"1.1.0", 214, 466}};
  for (const auto& c : cases) {
    Counts n = count(list(c.version));
    EXPECT_EQ(n.valid, c.valid) << c.version;
    // Every valid test has an encoder mirror, so the encoder count must equal the valid count.
    EXPECT_EQ(n.encoder, c.valid) << c.version;
    EXPECT_EQ(n.invalid, c.invalid) << c.version;
  }
}

TEST(Corpus, VersionExclusions) {
  auto has = [](const std::vector<std::string>& names, const std::string& n) {
    return std::find(names.begin(), names.end(), n) != names.end();
  };
  // The first group exists only in 1.1.0, the second only in 1.0.0, and bad-hex-esc-01 exists in
  // both.
  auto v10 = list("1.0.0"), v11 = list("1.1.0");
  for (const char* n : {"valid/string/hex-escape", "encoder/string/hex-escape",
                        "valid/inline-table/newline", "invalid/control/multi-cr"}) {
    EXPECT_FALSE(has(v10, n)) << n;
    EXPECT_TRUE(has(v11, n)) << n;
  }
  for (const char* n : {"invalid/datetime/no-secs", "invalid/string/basic-byte-escapes",
                        "invalid/inline-table/trailing-comma"}) {
    EXPECT_TRUE(has(v10, n)) << n;
    EXPECT_FALSE(has(v11, n)) << n;
  }
  EXPECT_TRUE(has(v10, "invalid/string/bad-hex-esc-01"));
  EXPECT_TRUE(has(v11, "invalid/string/bad-hex-esc-01"));
  // A run of one version never lists a test from the other version's spec directory.
  for (const auto& n : v10) EXPECT_EQ(n.find("spec-1.1.0"), std::string::npos) << n;
  for (const auto& n : v11) EXPECT_EQ(n.find("spec-1.0.0"), std::string::npos) << n;
}

// Sheets (.multi) and descriptions (.json) live beside the tests but must never be listed as tests
// themselves.
TEST(Corpus, NoSheetOrDescriptionIsATest) {
  for (const auto& n : list("1.1.0")) {
    EXPECT_EQ(n.find(".multi"), std::string::npos) << n;
    EXPECT_EQ(n.find(".json"), std::string::npos) << n;
  }
}

// Empty files, a lone CRLF, a NUL byte and a UTF-16 byte-order mark must reach the tree unchanged.
TEST(Corpus, BytesThatMatterSurviveTheBuild) {
  FileTreePtr t = TestCases();
  auto read = [&](const std::string& p) {
    std::string s;
    Error err = t->readFile(p, s);
    EXPECT_FALSE(err) << err.text();
    return s;
  };
  EXPECT_EQ(read("valid/empty-nothing.toml"), "");
  EXPECT_EQ(read("valid/empty-crlf.toml"), "\r\n");
  EXPECT_EQ(read("valid/empty-space.toml"), " ");
  EXPECT_EQ(read("invalid/control/only-null.toml"), std::string(1, '\0'));
  std::string bom = read("invalid/encoding/utf16-bom.toml");
  ASSERT_GE(bom.size(), 2u);
  EXPECT_EQ(bom.substr(0, 2), "\xfe\xff");
  // Files with identical bytes stay distinct entries, and each encoder description carries the
  // same bytes as its valid twin.
  EXPECT_EQ(read("valid/comment/at-eof.toml"), read("valid/comment/at-eof2.toml"));
  EXPECT_EQ(read("encoder/comment/at-eof.json"), read("valid/comment/at-eof.json"));
  EXPECT_EQ(read("invalid/key/single-open-bracket.toml"), read("invalid/table/no-close-04.toml"));
  EXPECT_EQ(read(".gitattributes"), "*.toml  -text\n");
}

// Every file under tests/ is carried, byte for byte, and nothing else is.
TEST(Corpus, EmbeddedTreeEqualsTheSourceTree) {
  namespace fs = std::filesystem;
  FileTreePtr t = TestCases();
  size_t files = 0;
  // Each directory on disk must be a directory in the tree, and each file must match byte for
  // byte.
  for (const auto& e : fs::recursive_directory_iterator(CORPUS_DIR)) {
    std::string rel = fs::relative(e.path(), CORPUS_DIR).generic_string();
    if (e.is_directory()) {
      EXPECT_TRUE(t->isDir(rel)) << rel;
      continue;
    }
    ++files;
    std::ifstream in(e.path(), std::ios::binary);
    std::stringstream disk;
    disk << in.rdbuf();
    std::string carried;
    ASSERT_FALSE(t->readFile(rel, carried)) << rel;
    EXPECT_EQ(carried, disk.str()) << rel;
  }
  size_t carriedFiles = 0;
  // The encoder mirror has no files on disk, so it is left out of the count; equal totals mean the
  // tree carries no extra file.
  ASSERT_FALSE(t->walk(".", [&](const std::string& p, const FileTree::Entry& e) {
    if (!e.dir && p.rfind("encoder", 0) != 0) ++carriedFiles;
    return Error();
  }));
  EXPECT_EQ(carriedFiles, files);
}

}  // namespace
}  // namespace probekit
