#pragma once
// Helpers of the encoder output comparison (Test::CompareTOML).

#include <string_view>

#include "probekit/error.h"
#include "probekit/toml/reader.h"
#include "probekit/toml/value.h"

namespace probekit {

// True when two scalars are equal: NaN equals any NaN, date-times are equal
// when they denote the same point in time (whatever their kind), others need
// the same kind and value (0.0 equals -0.0). With intAsFloat, for programs
// that hold every number as a 64-bit float, an integer equals a number of
// either kind with the same value as a 64-bit float, unless that number is a
// float no integer stands for (a NaN, an infinity, -0.0).
bool deepEqual(const toml::Value& want, const toml::Value& have, bool intAsFloat = false);

// Reads an encoder's answer as the judging does: by the rules of the run's
// version, with integers beyond 64 bits kept exactly, for an encoder may
// write one (TOML leaves the size of integers to the decoder that reads it).
Error readEncoderOutput(std::string_view output, toml::Version version, toml::Value& out);

// Prepares a failed encoder test's two trees for a text diff: every scalar
// of have that deepEqual counts equal to the one at the same place of want
// is replaced by that one, so that a diff marks only real differences.
void alignForDiff(const toml::Value& want, toml::Value& have, bool intAsFloat);

}  // namespace probekit
