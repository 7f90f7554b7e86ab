/*
 * Builds a second run of a test with its limit multiplied by kRetryFactor, appends a note to a
 * failing retry that did not time out, and counts timeouts in a row and overall.
 */
#include "probekit/timeout_retry.h"

namespace probekit {

Test RetryOf(const Test& first) {
  Test t;
  t.Path = first.Path;
  t.Timeout = first.Timeout;
  t.IntAsFloat = first.IntAsFloat;
  t.TOMLVersion = first.TOMLVersion;
  // Saturates at Duration::max() rather than overflowing the multiplication.
  t.RetryTimeout = first.Timeout > Duration::max() / kRetryFactor ? Duration::max()
                                                                  : first.Timeout * kRetryFactor;
  t.FirstFailure = first.Failure;
  return t;
}

void NoteRetry(Test& again) {
  if (!again.Retried() || !again.Failed() || again.TimedOut) return;
  again.Failure += "\n\nThis was a second run, alone with a limit of " +
                   durationText(again.RetryTimeout) + "; the first timed out after " +
                   durationText(again.Timeout) + ".";
}

void RetryBudget::Note(const Test& again) {
  if (!again.TimedOut) {
    inARow_ = 0;
    return;
  }
  ++inARow_;
  ++inAll_;
}

}  // namespace probekit
