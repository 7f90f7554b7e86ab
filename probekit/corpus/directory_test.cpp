#include "probekit/corpus/directory.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "probekit/corpus/version_files.h"
#include "probekit/runner.h"

namespace probekit {
namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

// A directory in the corpus layout, built file by file and removed after
// the test.
class CorpusDir : public ::testing::Test {
 public:
  void SetUp() override {
    std::string tmpl = ::testing::TempDir() + "/specprobe-corpus-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    root_ = tmpl;
  }
  void TearDown() override { fs::remove_all(root_); }

  void put(const std::string& rel, const std::string& data = "a = 1\n") {
    fs::path p = fs::path(root_) / rel;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << data;
  }
  // A valid test: its document and its description.
  void valid(const std::string& name) {
    put(name + ".toml");
    put(name + ".json", R"({"a": {"type": "integer", "value": "1"}})");
  }

  Error read(FileTreePtr& tree, const std::string& version = "1.0.0") {
    return ReadCorpusDir(root_, version, tree);
  }
  // The test names of the version, as a run lists them.
  Names names(const std::string& version = "1.0.0") {
    FileTreePtr tree;
    Error err = read(tree, version);
    EXPECT_FALSE(err) << err.text();
    Runner r;
    r.Files = tree;
    r.Version = version;
    Names out;
    EXPECT_FALSE(r.List(out));
    return out;
  }

  std::string root_;
};

TEST_F(CorpusDir, EveryTestAtAnyDepthWithItsEncoderTwin) {
  valid("valid/fuzz/a");
  valid("valid/top");
  put("invalid/fuzz/b.toml");
  put("invalid/deep/er/c.toml");
  put("invalid/fuzz/notes.txt");
  put("valid/fuzz/.hidden.toml");  // an editor's file, no test
  put("invalid/fuzz/d.json");      // no test either
  EXPECT_EQ(names(), (Names{"valid/fuzz/a", "valid/top", "encoder/fuzz/a", "encoder/top",
                            "invalid/deep/er/c", "invalid/fuzz/b"}));

  FileTreePtr tree;
  ASSERT_FALSE(read(tree));
  std::string data;
  ASSERT_FALSE(tree->readFile("encoder/fuzz/a.json", data));
  EXPECT_EQ(data, R"({"a": {"type": "integer", "value": "1"}})");
  EXPECT_FALSE(tree->exists("invalid/fuzz/d.json"));
  EXPECT_FALSE(tree->exists("invalid/fuzz/notes.txt"));
}

// The version's exclusions hold for a directory too: a copy of the 1.1.0
// tests run as 1.0.0 runs the tests the two have in common.
TEST_F(CorpusDir, VersionExclusionsApply) {
  valid("valid/spec-1.1.0/common-0");
  valid("valid/string/hex-escape");
  valid("valid/string/plain");
  put("invalid/datetime/no-secs.toml");
  EXPECT_EQ(names("1.0.0"),
            (Names{"valid/string/plain", "encoder/string/plain", "invalid/datetime/no-secs"}));
  EXPECT_EQ(names("1.1.0"), (Names{"valid/spec-1.1.0/common-0", "valid/string/hex-escape",
                                   "valid/string/plain", "encoder/spec-1.1.0/common-0",
                                   "encoder/string/hex-escape", "encoder/string/plain"}));
}

// With a file list for the version, its tests are the ones it names; a list
// of the other version changes nothing.
TEST_F(CorpusDir, FileListOfTheVersion) {
  valid("valid/a");
  valid("valid/b");
  put("invalid/c.toml");
  put("invalid/d.toml");
  put("files-toml-1.0.0", "invalid/d.toml\nvalid/b.json\nvalid/b.toml\n");
  put("files-toml-1.1.0", "invalid/no-such-test.toml\n");
  EXPECT_EQ(names("1.0.0"), (Names{"valid/b", "encoder/b", "invalid/d"}));

  put("files-toml-1.0.0", "valid/a.toml\n");  // the .json comes with it
  EXPECT_EQ(names("1.0.0"), (Names{"valid/a", "encoder/a"}));

  FileTreePtr tree;
  Error err = read(tree, "1.1.0");
  ASSERT_TRUE(err);
  EXPECT_EQ(err.text(), "open " + root_ + "/invalid/no-such-test.toml: No such file or directory");
}

TEST_F(CorpusDir, LinksAreFollowedAndLoopsRefused) {
  valid("elsewhere/x");
  fs::create_directories(root_ + "/valid");
  fs::create_directory_symlink(root_ + "/elsewhere", root_ + "/valid/linked");
  fs::create_symlink(root_ + "/elsewhere/x.toml", root_ + "/valid/y.toml");
  fs::create_symlink(root_ + "/elsewhere/x.json", root_ + "/valid/y.json");
  fs::create_symlink(root_ + "/nowhere", root_ + "/valid/broken-link");  // not a test's file
  EXPECT_EQ(names(), (Names{"valid/linked/x", "valid/y", "encoder/linked/x", "encoder/y"}));

  fs::create_directory_symlink("..", root_ + "/elsewhere/up");
  FileTreePtr tree;
  Error err = read(tree);
  ASSERT_TRUE(err);
  EXPECT_EQ(err.text(), root_ +
                            "/valid/linked/up: a symbolic link that leads back to a directory "
                            "above it");
}

TEST_F(CorpusDir, NotInTheLayout) {
  struct Case {
    std::function<void(CorpusDir&)> make;
    std::string message;  // ROOT stands for the directory
  };
  const Case cases[] = {
      {[](CorpusDir& d) { d.put("tests/a.toml"); },
       "ROOT holds neither a valid nor an invalid directory: it is not in the corpus layout "
       "(valid/NAME.toml with valid/NAME.json, invalid/NAME.toml)"},
      {[](CorpusDir& d) { d.put("valid/a.toml"); },
       "ROOT/valid/a.toml: a valid test needs its expected JSON description beside it, "
       "ROOT/valid/a.json"},
      {[](CorpusDir& d) { d.put("invalid/a b.toml"); },
       "ROOT/invalid/a b.toml: a test name may hold letters, digits, \"-\", \"_\", \".\" and "
       "\"+\", not \" \""},
      {[](CorpusDir& d) {
         d.put("invalid/a.toml");
         d.put("files-toml-1.0.0", "invalid/a.toml\n../../etc/passwd\n");
       },
       "ROOT/files-toml-1.0.0: line 2, \"../../etc/passwd\": a line names a test's .toml or .json "
       "file"},
      {[](CorpusDir& d) {
         fs::create_directories(d.root_ + "/invalid");
         ASSERT_EQ(mkfifo((d.root_ + "/invalid/fifo.toml").c_str(), 0644), 0);
       },
       "ROOT/invalid/fifo.toml: not a regular file"},
  };
  for (const Case& c : cases) {
    TearDown();
    SetUp();
    c.make(*this);
    FileTreePtr tree;
    Error err = read(tree);
    std::string want = c.message;
    for (size_t at; (at = want.find("ROOT")) != std::string::npos;) want.replace(at, 4, root_);
    EXPECT_EQ(err.text(), want);
  }

  FileTreePtr tree;
  EXPECT_EQ(ReadCorpusDir(root_ + "/missing", "1.0.0", tree).text(),
            "open " + root_ + "/missing: No such file or directory");
  put("file");
  EXPECT_EQ(ReadCorpusDir(root_ + "/file", "1.0.0", tree).text(),
            root_ + "/file is not a directory");
}

TEST_F(CorpusDir, UnreadableFile) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
  put("invalid/a.toml");
  ASSERT_EQ(chmod((root_ + "/invalid/a.toml").c_str(), 0), 0);
  FileTreePtr tree;
  EXPECT_EQ(read(tree).text(), "open " + root_ + "/invalid/a.toml: Permission denied");
}

TEST(CheckTestName, SafeNamesOnly) {
  for (const char* ok : {"valid/a", "invalid/x/y-01.toml", "valid/ключ", "valid/a_b+c.d"})
    EXPECT_FALSE(CheckTestName(ok)) << ok;
  for (const char* bad :
       {"valid", "encoder/a", "tests/valid/a", "valid//a", "valid/.a", "valid/../a", "valid/a'b",
        "valid/a,b", "valid/a*", "valid/a[1]", "valid/a\nb", "valid/a\\b", "valid/\xff"})
    EXPECT_TRUE(CheckTestName(bad)) << bad;
}

TEST(ParseFileList, NamesOnceInOrder) {
  Names names;
  ASSERT_FALSE(ParseFileList("invalid/b.toml\r\n\nvalid/a.json\nvalid/a.toml\n", names));
  EXPECT_EQ(names, (Names{"invalid/b", "valid/a"}));
  EXPECT_EQ(ParseFileList("valid/a.toml\nvalid/a.md\n", names).text(),
            "line 2, \"valid/a.md\": a line names a test's .toml or .json file");
}

}  // namespace
}  // namespace probekit
