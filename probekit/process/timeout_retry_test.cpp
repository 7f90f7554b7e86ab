#include "probekit/process/timeout_retry.h"

#include <gtest/gtest.h>

namespace probekit {
namespace {

// How many retries run when they time out again as the pattern says ('T':
// timed out again, 'p': passed), the pattern repeated as long as retries are
// left, up to 100.
int retriesRun(const std::string& pattern) {
  RetryBudget budget;
  int run = 0;
  for (; run < 100 && budget.Left(); ++run) {
    Test again;
    again.TimedOut = pattern[run % pattern.size()] == 'T';
    budget.Note(again);
  }
  return run;
}

TEST(RetryBudget, StopsAfterThreeInARowOrTenInAll) {
  struct Case {
    std::string pattern;
    int run;
  } cases[] = {
      {"T", 3},                  // a program that really hangs
      {"ppTTT", 5},              // three in a row
      {"TTp", 14},               // never three in a row: the tenth time-out is the 14th retry
      {"pTT", 15},  {"p", 100},  // a slow machine: every retry passes
  };
  for (const Case& c : cases) EXPECT_EQ(retriesRun(c.pattern), c.run) << c.pattern;
}

TEST(RetryOf, TenTimesTheLimitAndTheFirstFailure) {
  probekit::Test first;
  first.Path = "valid/x";
  first.Timeout = std::chrono::seconds(1);
  first.IntAsFloat = true;
  first.Failure = "command timed out after 1s";
  first.Output = "partial";
  first.PID = 12;
  first.TimedOut = true;
  probekit::Test again = RetryOf(first);
  EXPECT_EQ(again.Path, "valid/x");
  EXPECT_EQ(again.Timeout, std::chrono::seconds(1));
  EXPECT_EQ(again.RetryTimeout, std::chrono::seconds(10));
  EXPECT_TRUE(again.IntAsFloat);
  EXPECT_EQ(again.FirstFailure, first.Failure);
  EXPECT_TRUE(again.Retried());
  EXPECT_FALSE(again.Failed() || again.TimedOut || again.PID != 0 || !again.Output.empty());

  first.Timeout = Duration::max() / 2;
  EXPECT_EQ(RetryOf(first).RetryTimeout, Duration::max());
}

}  // namespace
}  // namespace probekit
