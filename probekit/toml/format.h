#pragma once
// Texts of TOML values and keys, shared by the writer, the reference
// decoder and the reader's messages.

#include <string>
#include <string_view>
#include <vector>

#include "probekit/toml/value.h"

namespace probekit::toml {

// A basic string in double quotes with every character that needs it
// escaped; bytes that are not UTF-8 become U+FFFD.
std::string quoteBasicString(std::string_view s);

// A key as written in TOML: bare when it can be, otherwise quoted.
std::string formatKey(std::string_view key);

// Dotted key path a.b."c d".
std::string formatKeyPath(const std::vector<std::string>& path);

// RFC 3339 text of a date-time: upper-case T and Z, seconds always present,
// the fraction only when not zero and without trailing zeros.
std::string formatDatetime(const Datetime& dt);

// Shortest text that reads back as the same float: "inf", "-inf", "nan",
// otherwise plain or exponent notation such as "0.1", "-0", "1e+22".
std::string formatFloatShortest(double f);

// The same as a TOML float: a fraction is added to integral numbers so that
// the text does not read as an integer ("1.0", "-0.0"); "-nan" keeps the sign.
std::string formatFloatToml(double f);

}  // namespace probekit::toml
