#include "probekit/search/reason.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "probekit/search/tokens.h"

namespace probekit::search {

namespace {

// The number of n digits at t[at], or -1.
int number(std::string_view t, size_t at, size_t n) {
  if (t.size() < at + n) return -1;
  int v = 0;
  for (size_t i = at; i < at + n; ++i) {
    if (!IsDigit(t[i])) return -1;
    v = v * 10 + (t[i] - '0');
  }
  return v;
}

// Where the first underscore that does not stand between two digits is.
std::string underscore(std::string_view t) {
  auto digit = [](char c) {
    return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  };
  for (size_t i = 0; i < t.size(); ++i) {
    if (t[i] != '_') continue;
    const bool before = i > 0 && digit(t[i - 1]);
    const bool after = i + 1 < t.size() && digit(t[i + 1]);
    if (before && after) continue;
    if (i + 1 < t.size() && t[i + 1] == '_') return "two underscores in a row";
    if (!before) return "an underscore at the start of the digits";
    return "an underscore at the end of the digits";
  }
  return "an underscore must stand between two digits";
}

// Which part of a float has no digits.
std::string floatDigits(std::string_view t) {
  const size_t dot = t.find('.');
  const size_t e = t.find_first_of("eE");
  if (dot != std::string_view::npos && (dot + 1 == t.size() || !IsDigit(t[dot + 1])))
    return "a fraction without digits";
  if (e != std::string_view::npos) return "an exponent without digits";
  return "digits expected";
}

bool leapYear(int y) {
  return y % 4 == 0 && (y % 100 != 0 || y % 400 == 0);
}

std::string dayOutOfRange(std::string_view t) {
  const int year = number(t, 0, 4), month = number(t, 5, 2), day = number(t, 8, 2);
  if (day == 0) return "day 00";
  if (day > 31) return "a day above 31";
  // The leap years are a rule of their own; the lengths of the months one.
  if (month == 2 && day == 29 && !leapYear(year)) return "February 29 of a common year";
  return "a day beyond the end of its month";
}

// The reason for a token that our reader refuses, from the rule it broke.
std::string tokenReason(std::string_view what, std::string_view t, std::string_view why) {
  if (why == "an underscore must stand between two digits") return underscore(t);
  if (why == "digits expected") {
    if (what == "float") return floatDigits(t);
    const bool prefixed = t.size() >= 2 && t[0] == '0' && IsLetter(t[1]);
    return prefixed ? "a base prefix without digits" : "digits expected";
  }
  if (why.starts_with("unexpected character '") && why.size() >= 24) {
    const char c = why[22];
    return std::string("unexpected ") + (IsLetter(c)  ? "letter"
                                         : IsDigit(c) ? "digit"
                                                      : "character '" + std::string(1, c) + "'");
  }
  if (why == "a date must be written YYYY-MM-DD" && t.size() < 10) return "a date cut short";
  if (why == "month out of range") return number(t, 5, 2) == 0 ? "month 00" : "a month above 12";
  if (why == "day out of range for the month") return dayOutOfRange(t);
  if (why == "a time must be written HH:MM:SS" && t.size() == 11 && number(t, 0, 4) >= 0)
    return "a date and a separator without a time";
  if (why == "unexpected text after the time") {
    // A local time (no date before it) with an offset after it.
    const size_t end = t.find_first_of("Zz+-", 5);
    if (t.size() > 2 && t[2] == ':' && end != std::string_view::npos)
      return "an offset after a local time";
  }
  if (what == "value" && why.empty()) {
    const char c = t.empty() ? ' ' : t[0];
    if (IsLetter(c)) return "a word that is no value";
    if (c == '.') return "a number that starts with a dot";
    if (c == '+' || c == '-') return "a sign without a number";
    return "not a value";
  }
  return std::string(why);
}

// How a character that the reader names ('x' or U+XXXX) is told in a
// reason: letters and digits as a class, other ASCII as itself.
std::string charClass(std::string_view described) {
  if (described.size() == 3 && described[0] == '\'') {
    const char c = described[1];
    if (IsLetter(c)) return "a letter";
    if (IsDigit(c)) return "a digit";
    return std::string(described);
  }
  const long cp = std::strtol(std::string(described.substr(2)).c_str(), nullptr, 16);
  switch (cp) {
    case 0x00:
      return "U+0000";
    case 0x09:
      return "a tab";
    case 0x0A:
      return "a line feed";
    case 0x0D:
      return "a carriage return";
    case 0x20:
      return "a space";
    case 0x7F:
      return "U+007F";
  }
  return cp < 0x20 ? "a control character" : "a character beyond ASCII";
}

// A basic string of a message that starts at s[at] ("..." with escapes):
// its length.
size_t quotedLength(std::string_view s, size_t at) {
  size_t i = at + 1;
  while (i < s.size() && s[i] != '"') i += s[i] == '\\' ? 2 : 1;
  return std::min(i + 1, s.size()) - at;
}

// A table name of a message that starts at s[at] ([a."b]".c] or [[...]]):
// its length.
size_t headerLength(std::string_view s, size_t at) {
  size_t i = at;
  while (i < s.size() && s[i] == '[') ++i;
  while (i < s.size() && s[i] != ']') i += s[i] == '"' ? quotedLength(s, i) : 1;
  while (i < s.size() && s[i] == ']') ++i;
  return i - at;
}

// What varies in a message that is not about a token: keys and table names,
// characters found, the digits of an escape.
std::string blankOut(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size();) {
    const char c = s[i];
    if (c == '"') {
      out += "KEY";
      i += quotedLength(s, i);
    } else if (c == '[' && (out.ends_with("define ") || out.ends_with("table "))) {
      const size_t n = headerLength(s, i);
      out += s.substr(i, 2) == "[[" ? "[[TABLE]]" : "[TABLE]";
      i += n;
    } else if (c == '\'' && i + 2 < s.size() && s[i + 2] == '\'') {
      out += charClass(s.substr(i, 3));
      i += 3;
    } else if (s.substr(i, 2) == "U+" && i + 6 <= s.size()) {
      size_t end = i + 2;
      while (end < s.size() && std::isxdigit(static_cast<unsigned char>(s[end]))) ++end;
      out += charClass(s.substr(i, end - i));
      i = end;
    } else if (c == '\\' && out.ends_with("escape ")) {
      // "escape \uD800 is not ...": the kind of escape, not its digits.
      out += s.substr(i, 2);
      i += 2;
      while (i < s.size() && std::isxdigit(static_cast<unsigned char>(s[i]))) ++i;
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

}  // namespace

std::string InvalidReason(std::string_view message) {
  // "line 3, column 7: ": where it is.
  if (message.starts_with("line ")) {
    const size_t colon = message.find(": ");
    if (colon != std::string_view::npos) message.remove_prefix(colon + 2);
  }
  // invalid WHAT "TOKEN": WHY, as the scalars are refused.
  for (std::string_view what : {"integer", "float", "date-time", "value"}) {
    const std::string head = "invalid " + std::string(what) + " \"";
    if (!message.starts_with(head)) continue;
    const size_t close = message.find('"', head.size());
    if (close == std::string_view::npos) break;
    const std::string_view token = message.substr(head.size(), close - head.size());
    std::string_view why = message.substr(close + 1);
    if (why.starts_with(": ")) why.remove_prefix(2);
    return "invalid " + std::string(what) + ": " + tokenReason(what, token, why);
  }
  return blankOut(message);
}

}  // namespace probekit::search
