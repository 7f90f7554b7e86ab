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

// Prepares a failed encoder test's two trees for a text diff: want becomes
// the tree as the run judges it (floatToInt with intAsFloat), and every
// scalar of have that deepEqual counts equal to the one at the same place of
// want is replaced by that one, so that a diff marks only real differences.
void alignForDiff(toml::Value& want, toml::Value& have, bool intAsFloat);

}  // namespace probekit
