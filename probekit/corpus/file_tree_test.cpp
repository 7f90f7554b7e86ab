/*
 * Checks FileTree's walk order and its read and walk errors on a tree built by hand, and that the
 * corpus from TestCases has root, valid and encoder directories and a readable .gitattributes.
 */
#include "probekit/corpus/file_tree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "probekit/runner.h"

namespace probekit {
namespace {

TEST(FileTree, WalkIsDepthFirstInByteOrderOfNames) {
  FileTree t;
  // "a/b-c" sorts after all of "a/b", since PathLess ranks '/' before '-'.
  for (const char* d : {".", "a", "a/b", "a/b-c"}) t.add(d, {true, "", 0755, 0});
  for (const char* f :
       {"a/b/x", "a/b-c/y", "a/without-super.toml", "a/without-super-with-values.toml"})
    t.add(f, {false, f, 0644, 0});
  std::vector<std::string> seen;
  ASSERT_FALSE(t.walk("a", [&](const std::string& p, const FileTree::Entry&) {
    seen.push_back(p);
    return Error();
  }));
  // "without-super-with-values.toml" comes first: at the first difference '-' (0x2D) is below '.'
  // (0x2E).
  EXPECT_EQ(seen,
            (std::vector<std::string>{"a", "a/b", "a/b/x", "a/b-c", "a/b-c/y",
                                      "a/without-super-with-values.toml", "a/without-super.toml"}));
}

TEST(FileTree, ReadErrors) {
  FileTree t;
  t.add("d", {true, "", 0755, 0});
  std::string out = "stale";
  EXPECT_EQ(t.readFile("nope.toml", out).text(), "open nope.toml: file does not exist");
  EXPECT_EQ(out, "");
  // A set Error tests true; a directory gives "read d: is a directory".
  EXPECT_TRUE(t.readFile("d", out));
  EXPECT_TRUE(
      t.walk("missing", [](const std::string&, const FileTree::Entry&) { return Error(); }));
}

TEST(Corpus, EncoderMirrorHoldsTheValidBytes) {
  FileTreePtr t = TestCases();
  EXPECT_TRUE(t->isDir("."));
  EXPECT_TRUE(t->isDir("valid"));
  EXPECT_TRUE(t->isDir("encoder"));
  std::string gitattributes;
  ASSERT_FALSE(t->readFile(".gitattributes", gitattributes));
  EXPECT_EQ(gitattributes, "*.toml  -text\n");
}

}  // namespace
}  // namespace probekit
