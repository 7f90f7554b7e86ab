#pragma once
// Tests that timed out run once more after all the others, alone, with ten
// times the limit: on a loaded machine (a CI runner) a time-out says more
// about the machine than about the program. Only a test that times out
// again is a time-out.

#include <string>

#include "probekit/test.h"
#include "probekit/text/duration.h"

namespace probekit {

inline constexpr int kRetryFactor = 10;

// The limit of a retry: ten times the first, or the longest there is.
inline Duration RetryLimit(Duration limit) {
  return limit > Duration::max() / kRetryFactor ? Duration::max() : limit * kRetryFactor;
}

// Retrying stops once this many retries in a row, or in all, have timed out
// again: a program that really hangs must not cost ten times the limit for
// every test. The tests left keep their first failure.
inline constexpr int kRetryStopInARow = 3;
inline constexpr int kRetryStopInAll = 10;

// The record that runs a timed-out test again: its first run's settings,
// the longer limit, and the first failure; alone or side by side with other
// retries.
Test RetryOf(const Test& first, bool alone = true);

// Counts the retries that timed out again.
class RetryBudget {
 public:
  bool Left() const { return inARow_ < kRetryStopInARow && inAll_ < kRetryStopInAll; }
  void Note(const Test& again);

 private:
  int inARow_ = 0;
  int inAll_ = 0;
};

}  // namespace probekit
