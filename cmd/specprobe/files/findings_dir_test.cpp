#include "cmd/specprobe/files/findings_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "cmd/specprobe/files/write_files.h"

namespace specprobe {
namespace {

class FindingsDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/specprobe-findings-XXXXXX";
    dir_ = mkdtemp(tmpl);
    out_ = dir_ + "/out";
  }
  void TearDown() override {
    std::system(("chmod -R u+w '" + dir_ + "'; rm -rf '" + dir_ + "'").c_str());
  }
  void put(const std::string& path, const std::string& data = "x") {
    const std::string full = out_ + "/" + path;
    ASSERT_FALSE(makeDirs(full.substr(0, full.rfind('/'))));
    std::ofstream(full, std::ios::binary) << data;
  }
  static std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::string dir_, out_;
};

constexpr const char* kFinding = "accepts-invalid-0123456789abcdef.toml";

TEST_F(FindingsDirTest, TakesANewOrAnEarlierDirectory) {
  EXPECT_FALSE(checkFindingsDir(out_));  // made when missing
  struct stat st {};
  EXPECT_EQ(stat(out_.c_str(), &st), 0);
  put(std::string("invalid/fuzz/") + kFinding);
  put("valid/fuzz/other-values-0123456789abcdef.json");
  put(".gitattributes");
  EXPECT_FALSE(checkFindingsDir(out_));
}

TEST_F(FindingsDirTest, RefusesADirectoryOfOtherFiles) {
  struct Case {
    const char* file;
    const char* named;
  };
  const Case cases[] = {
      {"valid/bool/bool.toml", "valid/bool"},
      {"valid/fuzz/bool.toml", "valid/fuzz/bool.toml"},
      {"notes.txt", "notes.txt"},
      {"invalid/fuzz/accepts-invalid-0123456789abcdef.txt",
       "invalid/fuzz/accepts-invalid-0123456789abcdef.txt"},
  };
  for (const Case& c : cases) {
    std::system(("rm -rf '" + out_ + "'").c_str());
    put(c.file);
    const probekit::Error err = checkFindingsDir(out_);
    ASSERT_TRUE(err) << c.file;
    EXPECT_EQ(err.text(),
              "-out \"" + out_ + "\" holds files that are not fuzz findings: \"" + c.named + "\"");
  }
  std::system(("rm -rf '" + out_ + "'").c_str());
  std::ofstream(out_) << "a file";
  EXPECT_EQ(checkFindingsDir(out_).text(), "-out \"" + out_ + "\": not a directory");
}

// A link where a finding belongs is not followed, neither by the check nor
// by the writing.
TEST_F(FindingsDirTest, FollowsNoLinkInside) {
  const std::string victim = dir_ + "/victim";
  std::ofstream(victim) << "keep";
  ASSERT_FALSE(makeDirs(out_ + "/invalid/fuzz"));
  ASSERT_EQ(symlink(victim.c_str(), (out_ + "/invalid/fuzz/" + kFinding).c_str()), 0);
  EXPECT_TRUE(checkFindingsDir(out_));
  ASSERT_FALSE(writeFindingFiles(out_, {{std::string("invalid/fuzz/") + kFinding, "a = 01\n"}}));
  EXPECT_EQ(read(victim), "keep");
  EXPECT_EQ(read(out_ + "/invalid/fuzz/" + kFinding), "a = 01\n");
  EXPECT_EQ(read(out_ + "/.gitattributes"), "*.toml  -text\n");
  EXPECT_FALSE(checkFindingsDir(out_));
}

TEST_F(FindingsDirTest, RefusesADirectoryItCannotMakeOrWrite) {
  std::ofstream(dir_ + "/file") << "x";
  const probekit::Error err = checkFindingsDir(dir_ + "/file/out");
  ASSERT_TRUE(err);
  EXPECT_EQ(err.text(), "-out \"" + dir_ + "/file/out\": Not a directory");
  if (geteuid() == 0) GTEST_SKIP() << "root writes anywhere";
  ASSERT_FALSE(makeDirs(out_));
  chmod(out_.c_str(), 0555);
  EXPECT_TRUE(checkFindingsDir(out_));
}

}  // namespace
}  // namespace specprobe
