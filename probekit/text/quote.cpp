#include "probekit/text/quote.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string>
#include <utility>

#include "probekit/text/cut_text.h"

namespace probekit {

namespace {

bool isPrintable(char32_t c);

// Decodes one UTF-8 character at pos; returns its length, or 0 when the bytes
// there are not valid UTF-8 (overlong forms and surrogates included).
size_t decodeUTF8(std::string_view s, size_t pos, char32_t& out) {
  unsigned char b = static_cast<unsigned char>(s[pos]);
  size_t len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
  if (len == 0 || pos + len > s.size()) return 0;
  char32_t c = len == 1 ? b : b & (0xFF >> (len + 1));
  for (size_t i = 1; i < len; ++i) {
    unsigned char cont = static_cast<unsigned char>(s[pos + i]);
    if ((cont & 0xC0) != 0x80) return 0;
    c = (c << 6) | (cont & 0x3F);
  }
  static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  if (c < kMin[len] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  out = c;
  return len;
}

void appendHex(std::string& out, uint32_t v, int digits) {
  static constexpr char kHex[] = "0123456789abcdef";
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += kHex[(v >> shift) & 0xF];
}

// The escape of a character that is not shown as itself: \n and the other
// six letter escapes, \xNN below U+0020 and for DEL, else \uNNNN or
// \UNNNNNNNN.
void appendEscape(std::string& out, char32_t c) {
  switch (c) {
    case '\a':
      out += "\\a";
      return;
    case '\b':
      out += "\\b";
      return;
    case '\f':
      out += "\\f";
      return;
    case '\n':
      out += "\\n";
      return;
    case '\r':
      out += "\\r";
      return;
    case '\t':
      out += "\\t";
      return;
    case '\v':
      out += "\\v";
      return;
  }
  if (c < 0x20 || c == 0x7F) {
    out += "\\x";
    appendHex(out, c, 2);
  } else if (c <= 0xFFFF) {
    out += "\\u";
    appendHex(out, c, 4);
  } else {
    out += "\\U";
    appendHex(out, c, 8);
  }
}

// Characters that make a terminal do something rather than show a glyph:
// C0 controls but line feed and tab, DEL, C1 controls, and the bidirectional
// controls, which reorder what follows them on the line.
bool controlsTerminal(char32_t c) {
  if (c == '\n' || c == '\t') return false;
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F ||
         (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

}  // namespace

namespace {

// Appends s from pos on, character by character: each byte that is not part
// of valid UTF-8 as \xNN, each character as show(out, c, its bytes) writes
// it.
template <typename Show>
void appendShown(std::string& out, std::string_view s, size_t pos, Show show) {
  while (pos < s.size()) {
    char32_t c = 0;
    size_t len = decodeUTF8(s, pos, c);
    if (len == 0) {
      out += "\\x";
      appendHex(out, static_cast<unsigned char>(s[pos]), 2);
      ++pos;
      continue;
    }
    show(out, c, s.substr(pos, len));
    pos += len;
  }
}

}  // namespace

std::string quote(std::string_view s) {
  std::string out = "\"";
  appendShown(out, s, 0, [](std::string& to, char32_t c, std::string_view seq) {
    if (c == '"' || c == '\\') {
      to += '\\';
      to += static_cast<char>(c);
    } else if (isPrintable(c)) {
      to += seq;
    } else {
      appendEscape(to, c);
    }
  });
  out += '"';
  return out;
}

std::string quoteCut(std::string_view s, size_t max) {
  size_t cut = CutPoint(s, max);
  if (cut == s.size()) return quote(s);
  return quote(s.substr(0, cut)) + "... (" + std::to_string(s.size() - cut) + " more bytes)";
}

std::string escapeControls(std::string_view s) {
  // Most texts hold none of them: the plain ASCII start is copied as it is.
  size_t pos = 0;
  while (pos < s.size()) {
    unsigned char b = static_cast<unsigned char>(s[pos]);
    if (b >= 0x7F || (b < 0x20 && b != '\n' && b != '\t')) break;
    ++pos;
  }
  std::string out(s.substr(0, pos));
  // A stray byte is escaped too: it could complete a sequence with what
  // follows it on the terminal, or be read as a C1 control by a terminal
  // that is not UTF-8.
  appendShown(out, s, pos, [](std::string& to, char32_t c, std::string_view seq) {
    if (controlsTerminal(c))
      appendEscape(to, c);
    else
      to += seq;
  });
  return out;
}

std::string quoteList(const std::vector<std::string>& list) {
  return quoteListCut(list, std::string_view::npos, list.size());
}

std::string quoteListCut(const std::vector<std::string>& list, size_t max, size_t maxItems) {
  std::string out = "[";
  for (size_t i = 0; i < list.size() && i < maxItems; ++i) {
    if (i > 0) out += ' ';
    out += quoteCut(list[i], max);
  }
  if (list.size() > maxItems) out += " ... and " + std::to_string(list.size() - maxItems) + " more";
  out += ']';
  return out;
}

std::string formatFloat(double f) {
  if (std::isnan(f)) return "NaN";
  if (std::isinf(f)) return f > 0 ? "+Inf" : "-Inf";
  if (f == 0) return std::signbit(f) ? "-0" : "0";

  // The shortest digits that read back exactly, as d.ddde±XX.
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, f, std::chars_format::scientific);
  std::string sci(buf, res.ptr);
  size_t e = sci.find('e');
  int exp = std::atoi(sci.c_str() + e + 1);
  std::string mantissa = sci.substr(0, e);
  if (exp < -4 || exp > 5) {
    std::string text = mantissa + "e" + (exp < 0 ? "-" : "+");
    int mag = std::abs(exp);
    if (mag < 10) text += '0';
    return text + std::to_string(mag);
  }

  bool neg = mantissa[0] == '-';
  std::string digits;
  for (char c : mantissa)
    if (c >= '0' && c <= '9') digits += c;
  std::string text;
  if (exp < 0) {
    text = "0." + std::string(static_cast<size_t>(-exp - 1), '0') + digits;
  } else {
    size_t point = static_cast<size_t>(exp) + 1;
    if (digits.size() <= point) {
      text = digits + std::string(point - digits.size(), '0');
    } else {
      text = digits.substr(0, point) + "." + digits.substr(point);
    }
  }
  return neg ? "-" + text : text;
}

namespace {

// Code points that are not printable: control, format, surrogate,
// private-use and unassigned characters, and the separators other than the
// ASCII space. Sorted, disjoint ranges, generated by
// tools/gen_unicode_table.py (Unicode 14.0).
constexpr std::pair<char32_t, char32_t> kNotPrintable[] = {
#include "probekit/text/unicode_not_printable.inc"
};

bool isPrintable(char32_t c) {
  auto it = std::upper_bound(std::begin(kNotPrintable), std::end(kNotPrintable), c,
                             [](char32_t v, const auto& r) { return v < r.first; });
  if (it == std::begin(kNotPrintable)) return true;
  --it;
  return c > it->second;
}

}  // namespace

}  // namespace probekit
