/*
 * Tests ReportFile across the kinds of target its open() tells apart. These include regular files
 * and new names, symbolic links, directories and names ending in a slash, and names as long as the
 * file system allows. They also cover FIFOs with and without a reader, links to the process's own
 * descriptors, sockets, and a pipe whose reader is gone. Each test works in its own mkdtemp
 * directory, which TearDown removes. put() opens and writes in one go, and entries() lists what is
 * left so that a test can show no temporary file stays behind.
 */
#include "cmd/specprobe/files/report_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

namespace specprobe {
namespace {

class ReportFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/specprobe-report-XXXXXX";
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
    while (dirent* e = readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
        names.push_back(e->d_name);
    closedir(d);
    std::sort(names.begin(), names.end());
    return names;
  }
  // Writes report to path through a ReportFile opened before.
  static probekit::Error put(const std::string& p, const std::string& report) {
    ReportFile f;
    if (probekit::Error err = f.open(p)) return err;
    return f.write(report);
  }

  std::string dir_;
};

TEST_F(ReportFileTest, ReplacesTheFileAndLeavesNothingElse) {
  write(path("out.xml"), "previous");
  ReportFile f;
  ASSERT_FALSE(f.open(path("out.xml")));
  EXPECT_EQ(read(path("out.xml")), "previous") << "the check leaves the file alone";
  // The two pieces end up joined in the file because each goes to the same temporary file before
  // the single rename.
  ASSERT_FALSE(f.write([](const ReportSink& sink) {
    sink("n");
    sink("ew");
  }));
  EXPECT_EQ(read(path("out.xml")), "new");
  EXPECT_EQ(entries(), std::vector<std::string>{"out.xml"});

  // With nothing at the name, stat fails with ENOENT and open() checks that a temporary file can
  // be made beside it.
  ASSERT_FALSE(put(path("fresh.xml"), "made"));
  EXPECT_EQ(read(path("fresh.xml")), "made");
}

TEST_F(ReportFileTest, LinksAreReplacedNeverWrittenThrough) {
  write(path("victim"), "keep");
  // A link at the target and links at the names the temporary file may take.
  ASSERT_EQ(symlink(path("victim").c_str(), path("out.xml").c_str()), 0);
  for (int i = 0; i < 50; ++i) {
    std::string tmp = path("out.xml.tmp-" + std::to_string(getpid()) + "-" + std::to_string(i));
    ASSERT_EQ(symlink(path("victim").c_str(), tmp.c_str()), 0);
  }
  // open() follows the link to the regular file victim, finds no descriptor of this process open
  // on it, and takes the temporary-file way; the rename then replaces the link itself.
  ASSERT_FALSE(put(path("out.xml"), "new"));
  EXPECT_EQ(read(path("victim")), "keep");
  struct stat st {};
  ASSERT_EQ(lstat(path("out.xml").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(read(path("out.xml")), "new");
}

// What cannot take a report is refused before the run, with the system's
// words.
TEST_F(ReportFileTest, RefusedBeforeTheRun) {
  ASSERT_EQ(mkdir(path("dir").c_str(), 0777), 0);
  ASSERT_EQ(symlink(path("dir").c_str(), path("dir-link").c_str()), 0);
  write(path("file"), "x");
  // Traced through open(): dir and dir-link stat as directories; new-dir/ is missing but ends in a
  // slash; file/ fails in stat with ENOTDIR; missing/out.xml passes stat with ENOENT and fails
  // when the temporary file is made; the empty name is refused first.
  struct {
    std::string path, message;
  } cases[] = {
      {path("dir"), "Is a directory"},      {path("dir/"), "Is a directory"},
      {path("dir-link"), "Is a directory"}, {path("new-dir/"), "Is a directory"},
      {path("file/"), "Not a directory"},   {path("missing/out.xml"), "No such file or directory"},
      {"", "No such file or directory"},
  };
  for (const auto& c : cases) {
    ReportFile f;
    probekit::Error err = f.open(c.path);
    ASSERT_TRUE(err) << c.path;
    EXPECT_EQ(err.text(), "open " + c.path + ": " + c.message);
  }
  // None of the refused names left anything behind.
  EXPECT_EQ(entries(), (std::vector<std::string>{"dir", "dir-link", "file"}));
}

TEST_F(ReportFileTest, TheLongestNameIsWritten) {
  // At the limit the base name must be cut to make room for the ".tmp-PID-N" suffix, and the
  // rename must still give the full name.
  long max = pathconf(dir_.c_str(), _PC_NAME_MAX);
  ASSERT_GT(max, 20);
  for (size_t length : {size_t(max) - 10, size_t(max)}) {
    std::string name(length, 'r');
    ASSERT_FALSE(put(path(name), "report")) << length;
    EXPECT_EQ(read(path(name)), "report");
  }
}

TEST_F(ReportFileTest, FifoIsWrittenNotReplaced) {
  ASSERT_EQ(mkfifo(path("fifo").c_str(), 0600), 0);
  // The reader is there first, as a shell's reader would be.
  int reader = ::open(path("fifo").c_str(), O_RDONLY | O_NONBLOCK);
  // The reader's own O_NONBLOCK lets its open return before any writer exists.
  ASSERT_GE(reader, 0);
  // With a reader present, openFifo's non-blocking open for writing succeeds at once instead of
  // failing with ENXIO.
  ASSERT_FALSE(put(path("fifo"), "through the pipe"));
  char buf[64] = {};
  ssize_t n = ::read(reader, buf, sizeof buf);
  ::close(reader);
  EXPECT_EQ(std::string(buf, n > 0 ? size_t(n) : 0), "through the pipe");
  struct stat st {};
  ASSERT_EQ(lstat(path("fifo").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  // Nothing was created beside the FIFO: no temporary file is made for it.
  EXPECT_EQ(entries(), std::vector<std::string>{"fifo"});
}

// A stale FIFO at a report path stops the command before the run, after a
// while, and says why; it does not wait forever for a reader.
TEST_F(ReportFileTest, FifoThatNobodyReads) {
  ASSERT_EQ(mkfifo(path("fifo").c_str(), 0600), 0);
  ReportFile f;
  // open() gives up only after kFifoWait, so this test takes about three seconds.
  EXPECT_EQ(f.open(path("fifo")).text(),
            "open " + path("fifo") + ": a FIFO that nobody reads (waited 3 seconds for a reader)");
}

// A link to an open descriptor (what /dev/stdout is) writes to it, at its
// offset, as >&N would; the link stays.
TEST_F(ReportFileTest, LinkToOwnDescriptorWritesThroughIt) {
  int fd = ::open(path("captured").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, "before\n", 7), 7);
  std::string link = "/proc/self/fd/" + std::to_string(fd);
  // descriptorNamed takes fd from the path's last component, and the report goes through a
  // duplicate of it.
  ASSERT_FALSE(put(link, "report\n"));
  ASSERT_EQ(::write(fd, "after\n", 6), 6);
  ::close(fd);
  // The order holds because a duplicate shares the file offset with fd.
  EXPECT_EQ(read(path("captured")), "before\nreport\nafter\n");
  EXPECT_EQ(entries(), std::vector<std::string>{"captured"});

  // Opened for reading only: duplicateOwnDescriptor finds it but refuses it with EBADF, whose
  // message is Bad file descriptor.
  fd = ::open(path("captured").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  ReportFile f;
  probekit::Error err = f.open("/proc/self/fd/" + std::to_string(fd));
  ::close(fd);
  ASSERT_TRUE(err) << "a descriptor open for reading only";
  EXPECT_NE(err.text().find("Bad file descriptor"), std::string::npos) << err.text();
}

TEST_F(ReportFileTest, SocketIsConnectedTo) {
  int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::string name = path("sock");
  ASSERT_LT(name.size(), sizeof addr.sun_path);
  std::copy(name.begin(), name.end(), addr.sun_path);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(listener, 1), 0);
  // stat sees a socket at name, so open() connects; the listen backlog lets connect complete
  // before accept runs.
  ASSERT_FALSE(put(name, "over the socket"));
  int conn = ::accept(listener, nullptr, nullptr);
  ASSERT_GE(conn, 0);
  char buf[64] = {};
  ssize_t n = ::read(conn, buf, sizeof buf);
  ::close(conn);
  ::close(listener);
  EXPECT_EQ(std::string(buf, n > 0 ? size_t(n) : 0), "over the socket");
}

// A reader that went away is an error of the report, not the end of the
// process: SIGPIPE is held back and nothing of it stays pending.
TEST_F(ReportFileTest, ReaderGoneIsAnError) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ::close(fds[0]);
  ReportFile f;
  // The link leads to the pipe's write end, still open, so open() keeps a duplicate that outlives
  // the close of fds[1].
  ASSERT_FALSE(f.open("/proc/self/fd/" + std::to_string(fds[1])));
  ::close(fds[1]);
  // The read end was closed first, so the write fails with EPIPE while SIGPIPE is blocked instead
  // of ending the process.
  probekit::Error err = f.write("nobody reads this");
  ASSERT_TRUE(err);
  EXPECT_EQ(err.text(), "write /proc/self/fd/" + std::to_string(fds[1]) + ": Broken pipe");
  sigset_t pending;
  sigpending(&pending);
  // Nothing stays pending: the held SIGPIPE was consumed before the signal mask was restored.
  EXPECT_NE(sigismember(&pending, SIGPIPE), 1);
}

TEST_F(ReportFileTest, WriteFailureKeepsThePreviousFile) {
  write(path("out.xml"), "previous");
  ReportFile f;
  ASSERT_FALSE(f.open(path("out.xml")));
  // The target became a directory during the run.
  ASSERT_EQ(unlink(path("out.xml").c_str()), 0);
  ASSERT_EQ(mkdir(path("out.xml").c_str(), 0777), 0);
  // write() makes and fills a new temporary file, and only the rename over the directory fails;
  // the temporary file is then unlinked.
  probekit::Error err = f.write("new");
  ASSERT_TRUE(err);
  EXPECT_EQ(err.text().rfind("rename " + path("out.xml") + ": ", 0), 0u) << err.text();
  EXPECT_EQ(entries(), std::vector<std::string>{"out.xml"}) << "no temporary file is left";
}

}  // namespace
}  // namespace specprobe
