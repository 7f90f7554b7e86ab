/*
 * Builds the record for rerunning a timed-out test, and counts retries that time out again so
 * retrying can stop.
 */
#include "probekit/process/timeout_retry.h"

namespace probekit {

Test RetryOf(const Test& first, bool alone) {
  Test t;
  t.Path = first.Path;
  t.Timeout = first.Timeout;
  t.IntAsFloat = first.IntAsFloat;
  t.TOMLVersion = first.TOMLVersion;
  t.RetryTimeout = RetryLimit(first.Timeout);
  t.FirstFailure = first.Failure;
  t.RetryAlone = alone;
  return t;
}

void RetryBudget::Note(const Test& again) {
  // Anything but another time-out breaks the streak; the overall count is kept.
  if (!again.TimedOut) {
    inARow_ = 0;
    return;
  }
  ++inARow_;
  ++inAll_;
}

}  // namespace probekit
