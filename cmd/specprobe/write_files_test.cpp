/*
 * Unit tests for the path and file helpers. The file tests each run in a fresh directory under
 * /tmp, made by mkdtemp and removed afterwards.
 */
#include "cmd/specprobe/write_files.h"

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
    // mkdtemp rewrites the XXXXXX in place, so the template must be a writable array, not a string
    // literal.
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
  ASSERT_FALSE(writeFile(file, "short", 0666));  // truncated, not patched
  std::stringstream got;
  got << std::ifstream(file).rdbuf();
  EXPECT_EQ(got.str(), "short");
}

TEST_F(WriteFilesTest, Failures) {
  std::string file = dir_ + "/file";
  ASSERT_FALSE(writeFile(file, "x", 0666));
  // A regular file stands where the directory should be: mkdir gives EEXIST, reported as Not a
  // directory.
  EXPECT_EQ(makeDirs(file).text(), "mkdir " + file + ": Not a directory");
  // The message names the part of the path that is in the way.
  EXPECT_EQ(makeDirs(file + "/sub").text(), "mkdir " + file + ": Not a directory");
  // The expected texts are the C library's strerror wording. With the empty path, nothing stands
  // between "mkdir " and the colon.
  EXPECT_EQ(makeDirs("").text(), "mkdir : No such file or directory");
  // Opening a directory for writing fails with EISDIR.
  EXPECT_EQ(writeFile(dir_, "x", 0666).text(), "open " + dir_ + ": Is a directory");
}

}  // namespace
}  // namespace specprobe
