#pragma once
// Time limits: a signed 64-bit count of nanoseconds, written and read as text
// such as "1s", "1.5s", "500ms", "1m30s".

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "probekit/error.h"

namespace probekit {

using Duration = std::chrono::nanoseconds;

// The compact unit form: "0s", "750ns", "1.5µs", "500ms", "1m30s", "1h0m0s".
std::string durationText(Duration d);

// Reads an optional sign and one or more <number><unit> pieces (units ns, us,
// µs, μs, ms, s, m, h); "0" alone needs no unit.
Error parseDuration(std::string_view text, Duration& out);

}  // namespace probekit
