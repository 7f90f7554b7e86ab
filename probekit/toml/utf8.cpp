/*
 * Validates, decodes and encodes UTF-8. decodeUtf8 is the one check for a single sequence:
 * findInvalidUtf8 walks a string with it to find the first bad offset. replaceIllFormedUtf8 copies
 * each sequence it accepts; where it fails, the two helpers measure the maximal subpart, and
 * appendUtf8 writes exactly one U+FFFD for it.
 */
#include "probekit/toml/utf8.h"

namespace probekit::toml {

// Requires pos < s.size(). The lead byte fixes the length and gives the first payload bits, and
// each continuation byte adds six more: for E2 82 AC, cp goes 0x2, then 0x82, then 0x20AC, and the
// result is 3.
int decodeUtf8(std::string_view s, size_t pos, char32_t& cp) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char b0 = byte(pos);
  if (b0 < 0x80) {
    cp = b0;
    return 1;
  }
  int len;
  char32_t min;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2, min = 0x80, cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3, min = 0x800, cp = b0 & 0x0F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4, min = 0x10000, cp = b0 & 0x07;
  } else {
    return 0;  // a continuation byte, C0/C1 (always overlong) or F5..FF
  }
  // A sequence cut off by the end of s fails here, before any byte past the end is read.
  if (s.size() - pos < static_cast<size_t>(len)) return 0;
  for (int i = 1; i < len; i++) {
    const unsigned char b = byte(pos + i);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  // The minimum rejects overlong forms the lead byte allows, so E0 80 80 decodes to 0, below
  // 0x800. The scalar check rejects surrogates and the F4 leads that go above U+10FFFF.
  if (cp < min || !isScalarValue(cp)) return 0;
  return len;
}

size_t findInvalidUtf8(std::string_view s) {
  size_t pos = 0;
  char32_t cp;
  while (pos < s.size()) {
    // ASCII skips the call, since decodeUtf8 would return 1 for it anyway.
    if (static_cast<unsigned char>(s[pos]) < 0x80) {
      pos++;
      continue;
    }
    const int n = decodeUtf8(s, pos, cp);
    if (n == 0) return pos;
    pos += n;
  }
  return std::string_view::npos;
}

namespace {

// The bytes that may follow b0 as its second byte in a well-formed sequence.
bool secondByteFits(unsigned char b0, unsigned char b1) {
  if (b0 == 0xE0) return b1 >= 0xA0 && b1 <= 0xBF;
  if (b0 == 0xED) return b1 >= 0x80 && b1 <= 0x9F;
  if (b0 == 0xF0) return b1 >= 0x90 && b1 <= 0xBF;
  if (b0 == 0xF4) return b1 >= 0x80 && b1 <= 0x8F;
  return b1 >= 0x80 && b1 <= 0xBF;
}

// The length of the well-formed sequence that a lead byte starts, 0 for a
// byte that starts none.
int sequenceLength(unsigned char b0) {
  if (b0 >= 0xC2 && b0 <= 0xDF) return 2;
  if (b0 >= 0xE0 && b0 <= 0xEF) return 3;
  if (b0 >= 0xF0 && b0 <= 0xF4) return 4;
  return 0;
}

}  // namespace

std::string replaceIllFormedUtf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  size_t pos = 0;
  char32_t cp;
  while (pos < s.size()) {
    const int n = decodeUtf8(s, pos, cp);
    if (n > 0) {
      out.append(s.substr(pos, n));
      pos += n;
      continue;
    }
    // The maximal subpart: the lead byte and the continuation bytes that
    // could still have made it well-formed.
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
    const int len = sequenceLength(byte(pos));
    size_t end = pos + 1;
    // A second byte outside the lead's range ends the subpart at the lead alone, so ED A0 80 (a
    // surrogate) yields three replacements. Otherwise continuation bytes are taken, up to the
    // length the lead announces.
    if (len > 0 && end < s.size() && secondByteFits(byte(pos), byte(end))) {
      ++end;
      while (end < pos + len && end < s.size() && (byte(end) & 0xC0) == 0x80) ++end;
    }
    appendUtf8(out, 0xFFFD);
    pos = end;
  }
  return out;
}

// cp must be a scalar value; each branch writes the shortest form, so U+20AC becomes E2 82 AC.
void appendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace probekit::toml
