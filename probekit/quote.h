#pragma once
// The quoted form of texts used in messages (what %q writes).

#include <string>
#include <string_view>
#include <vector>

namespace probekit {

// "..." with \" \\ \a \b \f \n \r \t \v, \xNN for other control bytes, DEL
// and invalid UTF-8, \uNNNN / \UNNNNNNNN for non-printable characters.
std::string quote(std::string_view s);

// [ "a" "b" ]: the quoted texts separated by single spaces inside brackets.
std::string quoteList(const std::vector<std::string>& list);

// A 64-bit float as %v writes it: shortest round-trip digits, plain notation
// for decimal exponents -4..5, else "1e+06"; "+Inf", "-Inf", "NaN", "-0".
std::string formatFloat(double f);

}  // namespace probekit
