#include "cmd/specprobe/files/read_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <thread>

namespace specprobe {
namespace {

class ReadFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/specprobe-read-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }

  std::string dir_;
};

TEST_F(ReadFileTest, ARegularFileWithinItsLimit) {
  const std::string p = dir_ + "/r.json";
  std::ofstream(p) << "0123456789";
  std::string out;
  ASSERT_FALSE(readWholeFile(p, out, 10));
  EXPECT_EQ(out, "0123456789");
  EXPECT_EQ(readWholeFile(p, out, 9).text(), "read " + p + ": file is larger than 9 bytes");
  EXPECT_EQ(out, "");
  EXPECT_EQ(readWholeFile(dir_ + "/none", out, 9).text(),
            "open " + dir_ + "/none: No such file or directory");
}

// A FIFO with a writer is read as any file, also when the writer waits in
// open() for its reader, as a shell's > does.
TEST_F(ReadFileTest, AFifoWithAWriter) {
  const std::string p = dir_ + "/fifo";
  ASSERT_EQ(mkfifo(p.c_str(), 0600), 0);
  std::thread writer([&] {
    int fd = ::open(p.c_str(), O_WRONLY);
    if (fd < 0) return;
    (void)!::write(fd, "report", 6);
    ::close(fd);
  });
  std::string out;
  probekit::Error err = readWholeFile(p, out, 100);
  writer.join();
  ASSERT_FALSE(err) << err.text();
  EXPECT_EQ(out, "report");
}

// A stale FIFO that nobody writes to is an error after a while, not a hang.
TEST_F(ReadFileTest, AFifoThatNobodyWritesTo) {
  const std::string p = dir_ + "/fifo";
  ASSERT_EQ(mkfifo(p.c_str(), 0600), 0);
  std::string out;
  EXPECT_EQ(readWholeFile(p, out, 100).text(),
            "open " + p + ": a FIFO that nobody writes to (waited 3 seconds for a writer)");
}

}  // namespace
}  // namespace specprobe
