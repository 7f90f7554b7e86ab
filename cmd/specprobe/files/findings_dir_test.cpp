/*
 * Tests checkFindingsDir and writeFindingFiles on real directories under /tmp. Each test gets a
 * fresh scratch directory, with out_ pointing at a subdirectory that does not exist yet. put
 * writes a file below out_ and makes its parents, and read returns a file's bytes. TearDown
 * restores write permission before removing, because one test makes out_ read-only.
 */
#include "cmd/specprobe/files/findings_dir.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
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
  // The chmod lets rm remove what a read-only directory would otherwise keep.
  void TearDown() override {
    std::system(("chmod -R u+w '" + dir_ + "'; rm -rf '" + dir_ + "'").c_str());
  }
  void put(const std::string& path, const std::string& data = "x") {
    const std::string full = out_ + "/" + path;
    // Parents come from the part before the last slash, so nested paths work.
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
  EXPECT_FALSE(checkFindingsDir(out_, "1.0.0"));  // made when missing
  struct stat st {};
  EXPECT_EQ(stat(out_.c_str(), &st), 0);
  // The files that a fuzz run leaves behind keep the directory acceptable for the next run.
  put(std::string("invalid/fuzz/") + kFinding);
  put("valid/fuzz/other-values-0123456789abcdef.json");
  put(".gitattributes");
  EXPECT_FALSE(checkFindingsDir(out_, "1.0.0"));
}

TEST_F(FindingsDirTest, RefusesADirectoryOfOtherFiles) {
  struct Case {
    const char* file;
    const char* named;
  };
  // Each case breaks one rule: a group other than fuzz, a name not in the findings form, a stray
  // top-level file, or a finding name with an extension the check does not take.
  const Case cases[] = {
      {"valid/bool/bool.toml", "valid/bool"},
      {"valid/fuzz/bool.toml", "valid/fuzz/bool.toml"},
      {"notes.txt", "notes.txt"},
      {"invalid/fuzz/accepts-invalid-0123456789abcdef.txt",
       "invalid/fuzz/accepts-invalid-0123456789abcdef.txt"},
  };
  for (const Case& c : cases) {
    // Each case starts from a directory that holds only its own file.
    std::system(("rm -rf '" + out_ + "'").c_str());
    put(c.file);
    const probekit::Error err = checkFindingsDir(out_, "1.0.0");
    ASSERT_TRUE(err) << c.file;
    EXPECT_EQ(err.text(),
              "-out \"" + out_ + "\" holds files that are not fuzz findings: \"" + c.named + "\"");
  }
  std::system(("rm -rf '" + out_ + "'").c_str());
  // out_ as a regular file is refused before anything is listed.
  std::ofstream(out_) << "a file";
  EXPECT_EQ(checkFindingsDir(out_, "1.0.0").text(), "-out \"" + out_ + "\": not a directory");
}

// A link where a finding belongs is not followed, neither by the check nor
// by the writing.
TEST_F(FindingsDirTest, FollowsNoLinkInside) {
  // The victim lies outside out_, so a write that followed the link would change it.
  const std::string victim = dir_ + "/victim";
  std::ofstream(victim) << "keep";
  ASSERT_FALSE(makeDirs(out_ + "/invalid/fuzz"));
  ASSERT_EQ(symlink(victim.c_str(), (out_ + "/invalid/fuzz/" + kFinding).c_str()), 0);
  // lstat sees the link as neither a regular file nor a directory, so the check refuses it.
  EXPECT_TRUE(checkFindingsDir(out_, "1.0.0"));
  std::vector<std::vector<std::string>> written;
  ASSERT_FALSE(writeFindingFiles(
      out_, "1.0.0", {{{std::string("invalid/fuzz/") + kFinding, "a = 01\n"}}}, written));
  EXPECT_EQ(read(victim), "keep");
  // The link was replaced by a regular file holding the finding's bytes, which the check then
  // accepts.
  EXPECT_EQ(read(out_ + "/invalid/fuzz/" + kFinding), "a = 01\n");
  EXPECT_EQ(read(out_ + "/.gitattributes"), "*.toml  -text\n");
  EXPECT_FALSE(checkFindingsDir(out_, "1.0.0"));
}

// The findings keep the TOML version they are of; a run of another version
// does not mix its findings in.
TEST_F(FindingsDirTest, KeepsTheVersionOfItsFindings) {
  ASSERT_FALSE(checkFindingsDir(out_, "1.1.0"));
  std::vector<std::vector<std::string>> written;
  // Even with no findings, the version mark and .gitattributes are written.
  ASSERT_FALSE(writeFindingFiles(out_, "1.1.0", {}, written));
  // The mark is the version followed by a newline.
  EXPECT_EQ(read(out_ + "/.toml-version"), "1.1.0\n");
  EXPECT_FALSE(checkFindingsDir(out_, "1.1.0"));
  EXPECT_EQ(checkFindingsDir(out_, "1.0.0").text(),
            "-out \"" + out_ +
                "\": holds findings of TOML 1.1.0, and this run is for TOML 1.0.0: give another "
                "directory");
}

// A disk that fills up while the findings are written: the findings written
// before stay, the one that did not fit leaves no half test behind, and the
// error says why.
TEST_F(FindingsDirTest, KeepsWhatWasWrittenWhenTheDiskIsFull) {
  ASSERT_FALSE(checkFindingsDir(out_, "1.0.0"));
  const std::string big(4096, 'x');
  const std::vector<std::vector<probekit::search::FindingFile>> findings = {
      {{"valid/fuzz/rejects-valid-0000000000000001.toml", "a = 1\n"},
       {"valid/fuzz/rejects-valid-0000000000000001.json", "{}\n"}},
      {{"valid/fuzz/other-values-0000000000000002.toml", "b = 1\n"},
       {"valid/fuzz/other-values-0000000000000002.json", big}},
      {{"invalid/fuzz/accepts-invalid-0000000000000003.toml", "c = 01\n"}},
  };
  // Files may grow to 1 KiB: a file system that is full for the big one.
  struct rlimit old {};
  // SIGXFSZ is ignored so that an oversized write fails with an error instead of killing the test.
  // The limit and the handler are restored right after the call, before any ASSERT can return
  // early.
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  struct rlimit small = old;
  // 1024 bytes: the small files fit, and the 4096-byte json of the second finding does not.
  small.rlim_cur = 1024;
  void (*was)(int) = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  std::vector<std::vector<std::string>> written;
  const probekit::Error err = writeFindingFiles(out_, "1.0.0", findings, written);
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, was);
  ASSERT_TRUE(err);
  // The error names the file that did not fit.
  EXPECT_NE(err.text().find("other-values-0000000000000002.json"), std::string::npos) << err.text();
  ASSERT_EQ(written.size(), 3u);
  // The first finding keeps both paths. The second finding's entry is cleared after its .toml is
  // removed, and the third finding is never reached.
  EXPECT_EQ(written[0].size(), 2u);
  EXPECT_TRUE(written[1].empty());
  EXPECT_TRUE(written[2].empty());
  EXPECT_EQ(read(out_ + "/valid/fuzz/rejects-valid-0000000000000001.json"), "{}\n");
  struct stat st {};
  // The failed finding's .toml was written and then removed, so no half test is left.
  EXPECT_NE(stat((out_ + "/valid/fuzz/other-values-0000000000000002.toml").c_str(), &st), 0);
  EXPECT_NE(stat((out_ + "/valid/fuzz/other-values-0000000000000002.json").c_str(), &st), 0);
}

TEST_F(FindingsDirTest, RefusesADirectoryItCannotMakeOrWrite) {
  std::ofstream(dir_ + "/file") << "x";
  // A path through a regular file cannot be made, and the system's message follows the -out
  // prefix.
  const probekit::Error err = checkFindingsDir(dir_ + "/file/out", "1.0.0");
  ASSERT_TRUE(err);
  EXPECT_EQ(err.text(), "-out \"" + dir_ + "/file/out\": Not a directory");
  // Root ignores mode bits, so the read-only case cannot fail for it.
  if (geteuid() == 0) GTEST_SKIP() << "root writes anywhere";
  ASSERT_FALSE(makeDirs(out_));
  // The directory exists and is empty, so only the write probe can refuse it.
  chmod(out_.c_str(), 0555);
  EXPECT_TRUE(checkFindingsDir(out_, "1.0.0"));
}

}  // namespace
}  // namespace specprobe
