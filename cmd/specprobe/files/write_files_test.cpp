/*
 * Tests the path helpers on plain strings, then makeDirs, writeFile and writeFileBelow inside a
 * temporary directory that the WriteFilesTest fixture creates for each test and removes
 * afterwards. The link test places links to files and directories outside dest and checks two
 * things: writing below dest replaces each link, and each target keeps its content. The failure
 * tests pin the exact message, including which path component is named.
 */
#include "cmd/specprobe/files/write_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace specprobe {
namespace {

TEST(IsContainedPath, RefusesWaysOut) {
  for (const char* ok : {"valid/array/empty.toml", ".gitattributes", "a", "a/b..c/.d"})
    EXPECT_TRUE(isContainedPath(ok)) << ok;
  // Each bad path breaks one rule. "a//b" and "a/" have an empty component, "./a" and "a/./b" a
  // "." one, and "a/.." a ".." one, though it would not leave the directory.
  for (const char* bad :
       {"", "/etc/passwd", "../x", "a/../../x", "a/..", "./a", "a//b", "a/", "a/./b"})
    EXPECT_FALSE(isContainedPath(bad)) << bad;
}

TEST(JoinPath, OneSlash) {
  EXPECT_EQ(joinPath("out", "a/b"), "out/a/b");
  EXPECT_EQ(joinPath("out/", "a"), "out/a");
  EXPECT_EQ(joinPath("/", "a"), "/a");
}

class WriteFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/specprobe-write-XXXXXX";
    dir_ = mkdtemp(tmpl);
  }
  void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }
  std::string dir_;
};

TEST_F(WriteFilesTest, MakeDirsAndOverwrite) {
  std::string deep = dir_ + "/a/b/c";
  ASSERT_FALSE(makeDirs(deep));
  ASSERT_FALSE(makeDirs(deep));  // existing is fine
  std::string file = deep + "/f.toml";
  ASSERT_FALSE(writeFile(file, "a long first text", 0666));
  // The result must be exactly "short", with no tail of the longer first text, which holds because
  // writeFile opens with O_TRUNC.
  ASSERT_FALSE(writeFile(file, "short", 0666));  // truncated, not patched
  std::stringstream got;
  got << std::ifstream(file).rdbuf();
  EXPECT_EQ(got.str(), "short");
}

TEST_F(WriteFilesTest, Failures) {
  std::string file = dir_ + "/file";
  ASSERT_FALSE(writeFile(file, "x", 0666));
  EXPECT_EQ(makeDirs(file).text(), "mkdir " + file + ": Not a directory");
  // The message names the part of the path that is in the way.
  EXPECT_EQ(makeDirs(file + "/sub").text(), "mkdir " + file + ": Not a directory");
  EXPECT_EQ(makeDirs("").text(), "mkdir : No such file or directory");
  EXPECT_EQ(writeFile(dir_, "x", 0666).text(), "open " + dir_ + ": Is a directory");
}

std::string readAll(const std::string& path) {
  std::stringstream got;
  got << std::ifstream(path).rdbuf();
  return got.str();
}

bool isLink(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

TEST_F(WriteFilesTest, BelowNeverFollowsLinks) {
  std::string dest = dir_ + "/dest", elsewhere = dir_ + "/elsewhere";
  ASSERT_FALSE(makeDirs(dest + "/real"));
  ASSERT_FALSE(makeDirs(elsewhere + "/dir"));
  ASSERT_FALSE(writeFile(elsewhere + "/file", "keep", 0666));
  // This link is relative and resolves against dest; the others are absolute. "dangling" points at
  // nothing, so writing "dangling/c.toml" must replace a link whose target does not exist.
  ASSERT_EQ(symlink("../elsewhere/file", (dest + "/top.toml").c_str()), 0);
  ASSERT_EQ(symlink((elsewhere + "/file").c_str(), (dest + "/real/deep.toml").c_str()), 0);
  ASSERT_EQ(symlink((elsewhere + "/dir").c_str(), (dest + "/linked").c_str()), 0);
  ASSERT_EQ(symlink("nowhere", (dest + "/dangling").c_str()), 0);

  for (const char* path : {"top.toml", "real/deep.toml", "linked/a/b.toml", "dangling/c.toml",
                           "new/d.toml", "real/e.toml"}) {
    // Each file's content is its own path, so a write that lands on the wrong entry shows up as a
    // mismatch on the next line.
    ASSERT_FALSE(writeFileBelow(dest, path, path, 0666)) << path;
    EXPECT_EQ(readAll(dest + "/" + path), path);
  }
  // The targets outside dest stay untouched: elsewhere/file still reads "keep", and nothing was
  // created under elsewhere/dir.
  EXPECT_EQ(readAll(elsewhere + "/file"), "keep");
  EXPECT_FALSE(std::ifstream(elsewhere + "/dir/a/b.toml").good());
  for (const char* path : {"top.toml", "real/deep.toml", "linked", "dangling"})
    EXPECT_FALSE(isLink(dest + "/" + path)) << path;
}

TEST_F(WriteFilesTest, BelowFailures) {
  std::string dest = dir_ + "/dest";
  ASSERT_FALSE(makeDirs(dest + "/dir"));
  ASSERT_FALSE(writeFile(dest + "/file", "x", 0666));
  // What is in the way is named; a file is not a directory.
  EXPECT_EQ(writeFileBelow(dest, "file/a.toml", "", 0666).text(),
            "mkdir " + dest + "/file: Not a directory");
  // A directory where the file belongs is not replaced. The open fails with EISDIR, and the
  // message names the joined path.
  EXPECT_EQ(writeFileBelow(dest, "dir", "", 0666).text(), "open " + dest + "/dir: Is a directory");
  EXPECT_EQ(writeFileBelow(dest, "../x", "", 0666).text(),
            "refusing to write \"../x\" outside the destination");
  EXPECT_EQ(writeFileBelow(dir_ + "/none", "a", "", 0666).text(),
            "open " + dir_ + "/none: No such file or directory");
}

}  // namespace
}  // namespace specprobe
