#pragma once
// UTF-8 decoding and encoding as TOML needs it: whole documents must be
// well-formed, and escapes produce Unicode scalar values.

#include <cstddef>
#include <string>
#include <string_view>

namespace probekit::toml {

// Length (1 to 4) of the well-formed UTF-8 sequence at s[pos], its code point
// stored in cp; 0 when the bytes there are ill-formed (stray continuation
// bytes, overlong forms, surrogates, values above U+10FFFF, cut-off ends).
int decodeUtf8(std::string_view s, size_t pos, char32_t& cp);

// Offset of the first ill-formed byte of s, or npos when s is all well-formed.
size_t findInvalidUtf8(std::string_view s);

// s with each ill-formed sequence replaced by U+FFFD, one replacement for
// each maximal subpart (the longest start of a well-formed sequence, or a
// single byte): what a decoder that reads with replacement makes of it, as
// Unicode advises and web browsers and Python's "replace" handler do.
std::string replaceIllFormedUtf8(std::string_view s);

// Whether cp is a Unicode scalar value (not a surrogate, at most U+10FFFF).
inline bool isScalarValue(char32_t cp) {
  return cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF);
}

// Appends the UTF-8 form of a scalar value.
void appendUtf8(std::string& out, char32_t cp);

}  // namespace probekit::toml
