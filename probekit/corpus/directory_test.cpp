#include "probekit/corpus/directory.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "probekit/corpus/disk_file.h"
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

  Error read(FileTreePtr& tree, const std::string& version = "1.0.0", bool namesOnly = false) {
    CorpusDirOptions options;
    options.namesOnly = namesOnly;
    return ReadCorpusDir(root_, version, options, tree, ignored_);
  }
  // The error of reading the directory, with ROOT for its path.
  std::string readError(bool namesOnly = false) {
    FileTreePtr tree;
    std::string text = read(tree, "1.0.0", namesOnly).text();
    for (size_t at; (at = text.find(root_)) != std::string::npos;)
      text.replace(at, root_.size(), "ROOT");
    return text;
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
  IgnoredFiles ignored_;
};

TEST_F(CorpusDir, EveryTestAtAnyDepthWithItsEncoderTwin) {
  valid("valid/fuzz/a");
  valid("valid/top");
  put("invalid/fuzz/b.toml");
  put("invalid/deep/er/c.toml");
  put("invalid/fuzz/notes.txt");
  put("valid/fuzz/.hidden.toml");  // an editor's file, no test
  put("invalid/fuzz/d.json");      // no test either, and said
  EXPECT_EQ(names(), (Names{"valid/fuzz/a", "valid/top", "encoder/fuzz/a", "encoder/top",
                            "invalid/deep/er/c", "invalid/fuzz/b"}));
  EXPECT_EQ(
      ignored_,
      (IgnoredFiles{root_ + "/invalid/fuzz/d.json: an invalid test has no expected description"}));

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
  EXPECT_EQ(err.text(), root_ + "/files-toml-1.1.0, line 1: open " + root_ +
                            "/invalid/no-such-test.toml: No such file or directory");

  // A list made with find names its files "./valid/...".
  put("files-toml-1.0.0", "./invalid/c.toml\n./valid/a.json\n");
  EXPECT_EQ(names("1.0.0"), (Names{"valid/a", "encoder/a", "invalid/c"}));
  put("files-toml-1.0.0", "invalid/c.toml\nvalid/no-json.toml\n");
  put("valid/no-json.toml");
  EXPECT_EQ(readError(),
            "ROOT/files-toml-1.0.0, line 2: ROOT/valid/no-json.toml: a valid test "
            "needs its expected JSON description beside it, ROOT/valid/no-json.json");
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
      {[](CorpusDir& d) {
         d.put("invalid/a.toml");
         fs::create_directory(d.root_ + "/files-toml-1.0.0");
       },
       "ROOT/files-toml-1.0.0: not a regular file"},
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
  EXPECT_EQ(ReadCorpusDir(root_ + "/missing", "1.0.0", {}, tree, ignored_).text(),
            "open " + root_ + "/missing: No such file or directory");
  put("file");
  EXPECT_EQ(ReadCorpusDir(root_ + "/file", "1.0.0", {}, tree, ignored_).text(),
            root_ + "/file is not a directory");
}

TEST_F(CorpusDir, UnreadableFile) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
  put("invalid/a.toml");
  ASSERT_EQ(chmod((root_ + "/invalid/a.toml").c_str(), 0), 0);
  FileTreePtr tree;
  EXPECT_EQ(read(tree).text(), "open " + root_ + "/invalid/a.toml: Permission denied");
}

// Nothing is skipped without a word: files that look like a test's but are
// not used are named, and nothing else is.
TEST_F(CorpusDir, FilesThatLookLikeTestsAreNamed) {
  valid("valid/a");
  put("valid/b.json");
  put("valid/c.TOML");
  put("valid/d.toml.txt");
  put("valid/README.md");
  put("valid/numeric.multi");
  put("invalid/e.toml");
  put("invalid/e.json");
  EXPECT_EQ(names(), (Names{"valid/a", "encoder/a", "invalid/e"}));
  EXPECT_EQ(
      ignored_,
      (IgnoredFiles{
          root_ + "/valid/c.TOML: not a test's file name (NAME.toml, and NAME.json beside it)",
          root_ + "/valid/d.toml.txt: not a test's file name (NAME.toml, and NAME.json "
                  "beside it)",
          root_ + "/invalid/e.json: an invalid test has no expected description",
          root_ + "/valid/b.json: no test " + root_ + "/valid/b.toml beside it"}));
}

// Links may lead anywhere inside the directory and nowhere outside it: a
// test that is a link to a secret would put the secret into the reports.
TEST_F(CorpusDir, LinksLeadingOutsideAreRefused) {
  const std::string outside = root_ + "-outside";
  fs::create_directories(outside);
  std::ofstream(outside + "/secret") << "key\n";
  struct Cleanup {
    std::string dir;
    ~Cleanup() { fs::remove_all(dir); }
  } cleanup{outside};

  fs::create_directories(root_ + "/invalid");
  fs::create_symlink(outside + "/secret", root_ + "/invalid/leak.toml");
  EXPECT_EQ(readError(), "ROOT/invalid/leak.toml: a symbolic link that leads outside ROOT");
  EXPECT_EQ(readError(/*namesOnly=*/true),
            "ROOT/invalid/leak.toml: a symbolic link that leads outside ROOT");
  fs::remove(root_ + "/invalid/leak.toml");

  fs::create_directory_symlink(outside, root_ + "/invalid/out");
  EXPECT_EQ(readError(), "ROOT/invalid/out: a symbolic link that leads outside ROOT");
  fs::remove(root_ + "/invalid/out");

  // Through a file list, and through a directory on the way.
  std::ofstream(outside + "/x.toml") << "a = \n";
  fs::create_directory_symlink(outside, root_ + "/invalid/via");
  put("files-toml-1.0.0", "invalid/via/x.toml\n");
  EXPECT_EQ(readError(),
            "ROOT/files-toml-1.0.0, line 1: ROOT/invalid/via/x.toml: a symbolic "
            "link that leads outside ROOT");
  fs::create_symlink(outside + "/secret", root_ + "/files-toml-1.1.0");
  FileTreePtr tree;
  EXPECT_EQ(read(tree, "1.1.0").text(),
            root_ + "/files-toml-1.1.0: a symbolic link that leads outside " + root_);
}

// A writer waiting on a FIFO named like a test is neither released nor
// killed: what a name is is looked at before anything is opened, by list too.
TEST_F(CorpusDir, AFifoIsNeverOpened) {
  fs::create_directories(root_ + "/invalid");
  const std::string fifo = root_ + "/invalid/fifo.toml";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  for (bool namesOnly : {false, true})
    EXPECT_EQ(readError(namesOnly), "ROOT/invalid/fifo.toml: not a regular file");
  // Had it been opened for reading, a writer's non-blocking open would find
  // a reader; no one ever opened it.
  int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
  EXPECT_EQ(fd, -1);
  EXPECT_EQ(errno, ENXIO);
  if (fd >= 0) ::close(fd);
}

// A test's files are read when the test needs them, within a cap; list
// needs names only and reads nothing.
TEST_F(CorpusDir, FilesAreReadWhenAskedWithinACap) {
  put("invalid/a.toml", "a = 1\n");
  FileTreePtr tree;
  ASSERT_FALSE(read(tree));
  put("invalid/a.toml", "changed = \n");
  std::string data;
  ASSERT_FALSE(tree->readFile("invalid/a.toml", data));
  EXPECT_EQ(data, "changed = \n");

  put("invalid/big.toml");
  ASSERT_EQ(truncate((root_ + "/invalid/big.toml").c_str(), static_cast<off_t>(kMaxTestFile + 1)),
            0);
  EXPECT_EQ(readError(),
            "ROOT/invalid/big.toml: 16777217 bytes, more than a test file may hold "
            "(16777216)");
  EXPECT_EQ(readError(/*namesOnly=*/true), "");
}

// The expected descriptions of the version's tests are checked as the judge
// will read them, naming the file and the place.
TEST_F(CorpusDir, DescriptionsAreChecked) {
  valid("valid/a");
  put("valid/b.toml", "b = 1979-05-27\n");
  put("valid/b.json", R"({"b": {"type": "date", "value": "1979-05-27"}})");
  auto check = [&] {
    FileTreePtr tree;
    EXPECT_FALSE(read(tree));
    std::string text = CheckDescriptions(*tree, names()).text();
    for (size_t at; (at = text.find(root_)) != std::string::npos;)
      text.replace(at, root_.size(), "ROOT");
    return text;
  };
  EXPECT_EQ(check(),
            "ROOT/valid/b.json: at key \"b\": unknown type \"date\" (the types are "
            "string, integer, float, bool, datetime, datetime-local, date-local, "
            "time-local)");
  // Only the tests of the version count.
  fs::create_directories(root_ + "/valid/spec-1.1.0");
  fs::rename(root_ + "/valid/b.toml", root_ + "/valid/spec-1.1.0/b.toml");
  fs::rename(root_ + "/valid/b.json", root_ + "/valid/spec-1.1.0/b.json");
  EXPECT_EQ(check(), "");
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
  std::vector<size_t> lines;
  ASSERT_FALSE(ParseFileList("\n./invalid/b.toml\nvalid/a.json\nvalid/a.toml\n", names, &lines));
  EXPECT_EQ(names, (Names{"invalid/b", "valid/a"}));
  EXPECT_EQ(lines, (std::vector<size_t>{2, 3}));
}

}  // namespace
}  // namespace probekit
