/*
 * Tests replaceFile and checkReplaceable in a fresh directory under /tmp that each test gets from
 * mkdtemp and that TearDown removes. Helpers read and write whole files and list the directory. A
 * test can then check both the target's content and that no temporary file is left beside it.
 */
#include "cmd/specprobe/files/replace_file.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

namespace specprobe {
namespace {

class ReplaceFile : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/specprobe-replace-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }

  std::string path(const std::string& name) const { return dir_ + "/" + name; }
  static std::string read(const std::string& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static void write(const std::string& p, const std::string& text) { std::ofstream(p) << text; }
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    DIR* d = opendir(dir_.c_str());
    // Skips names made of a dot followed by nothing or by another dot, which covers . and .. but
    // keeps other hidden names such as a leftover temporary file.
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.' || (e->d_name[1] != '\0' && e->d_name[1] != '.'))
        names.push_back(e->d_name);
    closedir(d);
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string dir_;
};

TEST_F(ReplaceFile, ReplacesTheFileAndLeavesNothingElse) {
  write(path("out.xml"), "previous");
  ASSERT_FALSE(checkReplaceable(path("out.xml")));
  EXPECT_EQ(read(path("out.xml")), "previous") << "the check leaves the file alone";
  ASSERT_FALSE(replaceFile(path("out.xml"), "new"));
  EXPECT_EQ(read(path("out.xml")), "new");
  EXPECT_EQ(entries(), std::vector<std::string>{"out.xml"});
}

TEST_F(ReplaceFile, LinksAreReplacedNeverWrittenThrough) {
  write(path("victim"), "keep");
  // A link at the target and links at the names the temporary file may take.
  ASSERT_EQ(symlink(path("victim").c_str(), path("out.xml").c_str()), 0);
  // Links at suffixes 0 to 49 of this process's names: whichever of them the shared counter
  // reaches next exist already and are passed over through EEXIST.
  for (int i = 0; i < 50; ++i) {
    std::string tmp = path("out.xml.tmp-" + std::to_string(getpid()) + "-" + std::to_string(i));
    ASSERT_EQ(symlink(path("victim").c_str(), tmp.c_str()), 0);
  }
  ASSERT_FALSE(replaceFile(path("out.xml"), "new"));
  // The victim keeps its text, so neither the link at out.xml nor a link at a temporary name was
  // written through.
  EXPECT_EQ(read(path("victim")), "keep");
  struct stat st {};
  ASSERT_EQ(lstat(path("out.xml").c_str(), &st), 0);
  // lstat looks at out.xml itself: it is now a regular file, so rename put the new file in place
  // of the link.
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(read(path("out.xml")), "new");
}

TEST_F(ReplaceFile, FailureKeepsThePreviousState) {
  // A directory at the target lets the temporary file be made and written but makes the rename of
  // a file over it fail, which shows the cleanup after the last step.
  ASSERT_EQ(mkdir(path("taken").c_str(), 0777), 0);
  probekit::Error err = replaceFile(path("taken"), "new");
  ASSERT_TRUE(err);
  EXPECT_EQ(err.text().rfind("rename " + path("taken") + ": ", 0), 0u) << err.text();
  EXPECT_EQ(entries(), std::vector<std::string>{"taken"}) << "no temporary file is left";

  // Here open fails inside createTemporary because the directory missing does not exist, and the
  // message names path, not the temporary name.
  err = checkReplaceable(path("missing/out.xml"));
  ASSERT_TRUE(err);
  EXPECT_EQ(err.text(), "open " + path("missing/out.xml") + ": No such file or directory");
}

}  // namespace
}  // namespace specprobe
