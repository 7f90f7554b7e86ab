#pragma once
// Helpers of the encoder output comparison (Test::CompareTOML).

#include "probekit/toml/value.h"

namespace probekit {

// True when two scalars are equal: NaN equals any NaN, date-times are equal
// when they denote the same point in time (whatever their kind), others need
// the same kind and value (0.0 equals -0.0).
bool deepEqual(const toml::Value& want, const toml::Value& have);

// A new table in which integral floats become integers, for runs that treat
// all integers as floats: table members up to 2^53 - 1 (from above only),
// floats directly inside an array of any size that fits 64 bits; nested
// tables are converted too, floats in arrays within arrays are not. A float
// outside the range of a 64-bit integer stays a float.
toml::Value floatToInt(const toml::Value& table);

}  // namespace probekit
