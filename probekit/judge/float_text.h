#pragma once
// Reading a float value text of the JSON description.

#include <string_view>

namespace probekit {

// Reads the whole text as a 64-bit float, rounded to the nearest value: an
// optional sign, then digits with an optional "." and fraction (at least one
// digit in all, so "5." and ".5" are accepted) and an optional exponent, or
// the words "inf" and "infinity" in any letter case. Hexadecimal notation,
// "_" between digits, "nan" and white space are refused, and so is a finite
// notation beyond the 64-bit range ("1e400"); one below it reads as zero.
bool readFloat(std::string_view text, double& out);

}  // namespace probekit
