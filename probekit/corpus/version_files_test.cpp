#include "probekit/corpus/version_files.h"

#include <gtest/gtest.h>

namespace probekit {
namespace {

using Files = std::vector<std::string>;

Runner runnerWith(const Files& dirs, const Files& files) {
  auto tree = std::make_shared<FileTree>();
  tree->add(".", {true, "", 0755, 0});
  for (const std::string& d : dirs) tree->add(d, {true, "", 0755, 0});
  for (const std::string& f : files) tree->add(f, {false, "{}", 0644, 0});
  Runner r;
  r.Files = tree;
  return NewRunner(r);
}

// Ordered by test name, not by file name: "array" before "array-subtables"
// although "array-subtables.json" sorts before "array.json". The encoder
// mirror is not listed; invalid tests come first.
TEST(ListFiles, OrderedByTestName) {
  Runner r = runnerWith(
      {"valid", "valid/array", "encoder", "encoder/array", "invalid"},
      {"valid/array/array.toml", "valid/array/array.json", "valid/array/array-subtables.toml",
       "valid/array/array-subtables.json", "encoder/array/array.toml", "encoder/array/array.json",
       "invalid/a.toml", "invalid/notes.txt"});
  Files files;
  ASSERT_FALSE(ListFiles(r, files));
  EXPECT_EQ(files, (Files{"invalid/a.toml", "valid/array/array.json", "valid/array/array.toml",
                          "valid/array/array-subtables.json", "valid/array/array-subtables.toml"}));
}

TEST(ListFiles, UnknownVersion) {
  Runner r = runnerWith({}, {});
  r.Version = "2.0";
  Files files;
  Error err = ListFiles(r, files);
  ASSERT_TRUE(err);
  EXPECT_NE(err.text().find("unknown version: \"2.0\""), std::string::npos) << err.text();
}

std::string identity(const Runner& r) {
  std::string id;
  Error err = CorpusIdentity(r, id);
  EXPECT_FALSE(err) << err.text();
  return id;
}

// A tree that holds only the files of one version's list, as "copy" writes
// them, has the identity of the carried corpus of that version.
std::shared_ptr<FileTree> copyOf(const Runner& carried) {
  Files files;
  EXPECT_FALSE(ListFiles(carried, files));
  auto tree = std::make_shared<FileTree>();
  tree->add(".", {true, "", 0755, 0});
  for (const std::string& f : files) {
    for (size_t slash = f.find('/'); slash != std::string::npos; slash = f.find('/', slash + 1))
      AddCorpusEntry(*tree, f.substr(0, slash), {true, "", 0755, 0});
    std::string data;
    EXPECT_FALSE(carried.Files->readFile(f, data));
    AddCorpusEntry(*tree, f, {false, data, 0644, 0});
  }
  return tree;
}

TEST(CorpusIdentity, NamesAndBytesOfTheVersionsFiles) {
  Runner v10 = NewRunner(Runner());
  Runner v11 = v10;
  v11.Version = "1.1.0";
  const std::string carried = identity(v10);
  EXPECT_TRUE(carried.starts_with("sha256:")) << carried;
  EXPECT_EQ(carried.size(), 7u + 64u);
  EXPECT_NE(carried, identity(v11));

  Runner copy = v10;
  auto tree = copyOf(v10);
  copy.Files = tree;
  EXPECT_EQ(identity(copy), carried);

  // A file that no test of the version uses changes nothing; a byte of a
  // test or one test more does.
  tree->add("valid/spec-1.1.0/common-0.toml", {false, "a = 1\n", 0644, 0});
  tree->add("invalid/notes.md", {false, "notes\n", 0644, 0});
  EXPECT_EQ(identity(copy), carried);
  std::string data;
  ASSERT_FALSE(tree->readFile("valid/bool/bool.toml", data));
  tree->add("valid/bool/bool.toml", {false, data + " ", 0644, 0});
  EXPECT_NE(identity(copy), carried);
  tree->add("valid/bool/bool.toml", {false, data, 0644, 0});
  tree->add("invalid/bool/extra.toml", {false, "", 0644, 0});
  EXPECT_NE(identity(copy), carried);
}

}  // namespace
}  // namespace probekit
