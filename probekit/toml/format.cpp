/*
 * Turns keys, key paths, datetimes and floats into TOML text. quoteBasicString walks its input by
 * code point: it copies valid multi-byte UTF-8 unchanged and escapes quote, backslash and ASCII
 * control characters. formatKey and formatKeyPath build on it and quote only keys that cannot be
 * bare. Floats go through std::to_chars for the shortest text that reads back the same, and
 * formatFloatToml then makes sure that text cannot be read as an integer.
 */
#include "probekit/toml/format.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "probekit/toml/utf8.h"

namespace probekit::toml {

namespace {

// Letters, digits, underscore and hyphen, ASCII only: the set a bare key may use.
bool isBareKeyChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-';
}

}  // namespace

std::string quoteBasicString(std::string_view s) {
  std::string out = "\"";
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = s[i];
    // A byte from 0x80 up starts a multi-byte sequence. decodeUtf8 reports its length n, and 0
    // means the bytes here are not UTF-8; then exactly one byte is replaced and the scan resumes
    // at the next byte.
    if (c >= 0x80) {
      char32_t cp;
      const int n = decodeUtf8(s, i, cp);
      if (n == 0) {
        out += "\xEF\xBF\xBD";  // U+FFFD for a byte that is not UTF-8
        i++;
      } else {
        out.append(s.substr(i, n));
        i += n;
      }
      continue;
    }
    // Advanced before the switch so that each ASCII case only has to append.
    i++;
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04X", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
  return out;
}

std::string formatKey(std::string_view key) {
  // An empty key cannot be bare, so it is written as a pair of quotes.
  bool bare = !key.empty();
  for (char c : key) bare = bare && isBareKeyChar(c);
  return bare ? std::string(key) : quoteBasicString(key);
}

std::string formatKeyPath(const std::vector<std::string>& path) {
  std::string out;
  for (const std::string& part : path) {
    if (!out.empty()) out += '.';
    out += formatKey(part);
  }
  return out;
}

std::string formatDatetime(const Datetime& dt) {
  char buf[64];
  std::string out;
  if (dt.kind != DatetimeKind::LocalTime) {
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", dt.year, dt.month, dt.day);
    out += buf;
  }
  // A local date ends after the day. A local time has no date part and therefore no T.
  if (dt.kind == DatetimeKind::LocalDate) return out;
  if (dt.kind != DatetimeKind::LocalTime) out += 'T';
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", dt.hour, dt.minute, dt.second);
  out += buf;
  // The fraction is printed to nine digits and then trailing zeros are dropped, so 500000000 gives
  // .500000000 and then .5.
  if (dt.nanosecond != 0) {
    std::snprintf(buf, sizeof buf, ".%09d", dt.nanosecond);
    std::string frac = buf;
    while (frac.back() == '0') frac.pop_back();
    out += frac;
  }
  if (dt.kind == DatetimeKind::Offset) {
    if (dt.offsetZ) {
      out += 'Z';
    } else {
      // The magnitude is split into hours and minutes, with the sign printed on its own, so -420
      // gives -07:00.
      const int m = dt.offsetMinutes < 0 ? -dt.offsetMinutes : dt.offsetMinutes;
      std::snprintf(buf, sizeof buf, "%c%02d:%02d", dt.offsetMinutes < 0 ? '-' : '+', m / 60,
                    m % 60);
      out += buf;
    }
  }
  return out;
}

std::string formatFloatShortest(double f) {
  if (std::isnan(f)) return "nan";
  if (std::isinf(f)) return f < 0 ? "-inf" : "inf";
  char buf[64];
  // to_chars without a format picks the shortest text that parses back to the same double, for
  // example 0.1 or 1e+22.
  const auto result = std::to_chars(buf, buf + sizeof buf, f);
  return std::string(buf, result.ptr);
}

std::string formatFloatToml(double f) {
  // The sign bit of NaN is kept here, whereas formatFloatShortest writes plain nan.
  if (std::isnan(f)) return std::signbit(f) ? "-nan" : "nan";
  std::string s = formatFloatShortest(f);
  // Text with no point, no exponent and no n (the n of inf) would read as an integer, so .0 is
  // appended: 1 becomes 1.0 and -0 becomes -0.0, while 1e+22 and -inf stay as they are.
  if (s.find_first_of(".eEn") == std::string::npos) s += ".0";
  return s;
}

}  // namespace probekit::toml
