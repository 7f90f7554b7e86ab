#pragma once
// Reading the bare scalars of TOML (booleans, integers, floats, date-times)
// from the token that holds them. Errors carry no position: the caller knows
// where the token stood.

#include <cstdint>
#include <string_view>

#include "probekit/error.h"
#include "probekit/toml/reader.h"
#include "probekit/toml/value.h"

namespace probekit::toml {

// Why an integer beyond 64 bits is an error, unless wideIntegers is asked for.
inline constexpr std::string_view kIntegerOutOfRange =
    "out of the range of a 64-bit signed integer";

// The decimal text of an integer's digits in base 2, 8, 10 or 16
// (underscores left out), of any size, with the sign; empty when a digit
// does not belong to the base.
std::string DecimalText(std::string_view digits, int base, bool negative = false);

// A boolean, integer, float or date-time, by the grammar of the version;
// with wideIntegers an integer beyond 64 bits is kept exactly.
Error parseScalar(std::string_view token, Version version, Value& out, bool wideIntegers = false);

// A 64-bit integer: decimal with optional sign, or 0x/0o/0b without one.
// With wide given, an integer beyond 64 bits is no error: wide gets its
// exact decimal text and out 0. Otherwise wide stays empty.
Error parseInteger(std::string_view token, int64_t& out, std::string* wide = nullptr);

// A float with a fraction and/or exponent, or inf/nan with optional sign.
Error parseFloat(std::string_view token, double& out);

// One of the four date-time forms; seconds may be left out from TOML 1.1.0.
Error parseDatetime(std::string_view token, Version version, Datetime& out);

// Whether a token is shaped like a date (DDDD-) or a time (DD:).
bool looksLikeDatetime(std::string_view token);

}  // namespace probekit::toml
