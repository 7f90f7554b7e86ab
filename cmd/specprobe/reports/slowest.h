#pragma once
// The slowest tests of a run, listed after the tally lines of the text report
// with -slowest N.

#include <cstdint>
#include <string>

#include "probekit/runner.h"

namespace specprobe {

// "slowest tests:" and one line per test, slowest first (ties in the order
// of the records): its time in seconds and its name. Only tests that ran
// count; nothing at all when n is 0 or no test ran.
std::string formatSlowest(const probekit::Tests& t, int64_t n);

}  // namespace specprobe
