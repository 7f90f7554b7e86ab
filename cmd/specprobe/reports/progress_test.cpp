/*
 * Tests of the progress options and line. Each ProgressLine writes to the write end of a Pipe, and
 * drain reads back all the bytes written since the last drain, so each expectation checks the
 * exact output of the updates before it. A zero interval shows every redraw. An interval of an
 * hour shows that throttling holds back every draw but the first and the last.
 */
#include "cmd/specprobe/reports/progress.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace specprobe {
namespace {

using namespace std::chrono_literals;

// What the line wrote, read back from a pipe.
class Pipe {
 public:
  Pipe() {
    EXPECT_EQ(pipe(fds_), 0);
    // The read end is non-blocking, so drain stops when the pipe is empty instead of waiting, and
    // a test that expects no output gets an empty string.
    fcntl(fds_[0], F_SETFL, O_NONBLOCK);
  }
  ~Pipe() {
    close(fds_[0]);
    close(fds_[1]);
  }
  int writeEnd() const { return fds_[1]; }
  std::string drain() {
    std::string out;
    char buf[256];
    // Once nothing is left, read returns -1 instead of blocking, and that ends the loop.
    for (ssize_t n; (n = read(fds_[0], buf, sizeof buf)) > 0;) out.append(buf, n);
    return out;
  }

 private:
  int fds_[2];
};

TEST(Progress, Modes) {
  ProgressMode m;
  ASSERT_FALSE(parseProgressMode("auto", m));
  EXPECT_EQ(m, ProgressMode::Auto);
  ASSERT_FALSE(parseProgressMode("always", m));
  EXPECT_EQ(m, ProgressMode::Always);
  ASSERT_FALSE(parseProgressMode("never", m));
  EXPECT_EQ(m, ProgressMode::Never);
  probekit::Error err = parseProgressMode("Auto", m);
  ASSERT_TRUE(err);
  EXPECT_EQ(err.text(), "invalid value for -progress: \"Auto\"");

  Pipe p;  // not a terminal
  // isatty is false for a pipe, so Auto gives false, while Always and Never ignore the descriptor.
  EXPECT_FALSE(progressWanted(ProgressMode::Auto, p.writeEnd()));
  EXPECT_TRUE(progressWanted(ProgressMode::Always, p.writeEnd()));
  EXPECT_FALSE(progressWanted(ProgressMode::Never, p.writeEnd()));
}

TEST(Progress, Text) {
  EXPECT_EQ(ProgressLine::text(412, 883, 3, 1), "[412/883] 3 failed, 1 skipped");
  EXPECT_EQ(ProgressLine::text(0, 0, 0, 0), "[0/0] 0 failed, 0 skipped");
}

probekit::Test record(std::string path, bool failed, bool skipped) {
  probekit::Test t;
  t.Path = std::move(path);
  if (failed) t.Failure = "x";
  t.Skipped = skipped;
  return t;
}

TEST(Progress, RedrawsInPlaceAndClears) {
  Pipe p;
  ProgressLine line(p.writeEnd(), 0ms);  // no throttling
  probekit::Tests t;
  t.List.push_back(record("valid/s", false, true));
  t.Skipped = 5;  // tests left out by -run count in the tally, not here
  line.update(t, 12);
  EXPECT_EQ(p.drain(), "\r[1/12] 0 failed, 1 skipped");

  t.List.push_back(record("valid/f", true, false));
  t.FailedValid = 1;
  line.update(t, 12);
  EXPECT_EQ(p.drain(), "\r[2/12] 1 failed, 1 skipped");

  line.clear();
  // There are 26 blanks because the widest line drawn, "[2/12] 1 failed, 1 skipped", is 26
  // characters; the second carriage return leaves the cursor at the line's start.
  EXPECT_EQ(p.drain(), "\r" + std::string(26, ' ') + "\r");
  line.clear();  // nothing drawn since
  EXPECT_EQ(p.drain(), "");
}

TEST(Progress, ShorterLineWipesTheRest) {
  Pipe p;
  ProgressLine line(p.writeEnd(), 0ms);
  probekit::Tests t;
  t.List.resize(10);
  t.FailedInvalid = 10;
  line.update(t, 100);
  EXPECT_EQ(p.drain(), "\r[10/100] 10 failed, 0 skipped");
  // A fresh tally (not something a run does) only shows the padding.
  t.List.resize(11);
  t.FailedInvalid = 0;
  line.update(t, 100);
  // The first line had 29 characters and this one has 28, so one blank covers the leftover
  // character.
  EXPECT_EQ(p.drain(), "\r[11/100] 0 failed, 0 skipped ");
}

TEST(Progress, ThrottledButLastRecordAlwaysShown) {
  Pipe p;
  ProgressLine line(p.writeEnd(), 1h);
  probekit::Tests t;
  line.update(t, 3);  // the first draw is not held back
  EXPECT_EQ(p.drain(), "\r[0/3] 0 failed, 0 skipped");
  t.List.resize(1);
  // These two updates fall within the hour since the first draw and are short of total, so neither
  // is drawn.
  line.update(t, 3);
  t.List.resize(2);
  line.update(t, 3);
  EXPECT_EQ(p.drain(), "");
  t.List.resize(3);
  // The list size now reaches total, so last is true and the interval is not checked.
  line.update(t, 3);
  EXPECT_EQ(p.drain(), "\r[3/3] 0 failed, 0 skipped");
}

}  // namespace
}  // namespace specprobe
