/*
 * Runs ReadDiskFile and StreamDiskFile against real files in a fresh temporary directory for each
 * test. The cases are a regular file with binary bytes, read whole and also in pieces; a FIFO, a
 * directory and a symbolic link, which lstat turns away before any open; a missing path, reported
 * with the system's error text; and a sparse file one byte past kMaxTestFile, turned away by its
 * size.
 */
#include "probekit/corpus/disk_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace probekit {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

class DiskFile : public ::testing::Test {
 public:
  void SetUp() override {
    // mkdtemp rewrites the trailing XXXXXX in place, so the buffer must be writable and the six
    // X's must come last; a null return stops the test before its body runs.
    std::string tmpl = ::testing::TempDir() + "/specprobe-disk-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string dir_;
};

TEST_F(DiskFile, ReadsAndStreamsARegularFile) {
  const std::string path = dir_ + "/a.toml";
  // 200003 bytes in all, more than the 65536-byte read buffer holds, so the stream arrives as
  // three full pieces and a last one of 3395 bytes; the NUL, CR and LF check that no byte is
  // translated.
  std::string data(200000, 'x');
  data += "\0\r\n"s;
  std::ofstream(path, std::ios::binary) << data;
  std::string out;
  ASSERT_FALSE(ReadDiskFile(path, out));
  EXPECT_EQ(out, data);

  uint64_t told = 0;
  std::string pieces;
  size_t count = 0;
  ASSERT_FALSE(StreamDiskFile(
      path, [&](uint64_t n) { told = n; },
      [&](std::string_view p) {
        pieces += p;
        ++count;
      }));
  EXPECT_EQ(told, data.size());
  EXPECT_EQ(pieces, data);
  EXPECT_GT(count, 1u);  // never held whole
}

// What is not a regular file is never opened: a writer waiting on a FIFO
// stays waiting, and a link is not followed.
TEST_F(DiskFile, RefusesWhatIsNotARegularFile) {
  ASSERT_EQ(mkfifo((dir_ + "/fifo.toml").c_str(), 0644), 0);
  fs::create_directory(dir_ + "/d.toml");
  std::ofstream(dir_ + "/target") << "a = 1\n";
  fs::create_symlink(dir_ + "/target", dir_ + "/link.toml");
  std::string out;
  for (const char* name : {"fifo.toml", "d.toml", "link.toml"})
    EXPECT_EQ(ReadDiskFile(dir_ + "/" + name, out).text(),
              dir_ + "/" + name + ": not a regular file");
  EXPECT_EQ(ReadDiskFile(dir_ + "/missing", out).text(),
            "open " + dir_ + "/missing: No such file or directory");
}

TEST_F(DiskFile, RefusesAFileLargerThanTheCap) {
  const std::string path = dir_ + "/big.toml";
  std::ofstream(path).close();
  // truncate grows the empty file to 16777217 bytes without writing them, so fstat reports a size
  // one past the cap.
  ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(kMaxTestFile + 1)), 0);
  std::string out;
  EXPECT_EQ(ReadDiskFile(path, out).text(),
            path + ": 16777217 bytes, more than a test file may hold (16777216)");
  // ReadDiskFile clears out before it opens anything, so a refused file leaves it empty.
  EXPECT_EQ(out, "");
}

}  // namespace
}  // namespace probekit
