#include "probekit/search/shape.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

#include "probekit/search/tokens.h"

namespace probekit::search {

namespace {

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

bool isLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Runs of letters become "a", runs of digits "9", control characters keep
// their code, non-ASCII becomes "U"; long texts are marked as such.
std::string textShape(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    const unsigned char c = s[i];
    char add;
    if (isLetter(c)) {
      add = 'a';
    } else if (isDigit(c)) {
      add = '9';
    } else if (c >= 0x80) {
      add = 'U';
    } else if (c < 0x20 || c == 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "^%02X", c);
      out += buf;
      continue;
    } else {
      out += static_cast<char>(c);
      continue;
    }
    if (out.empty() || out.back() != add) out += add;
  }
  if (s.size() > 64) out += "+long";
  return out;
}

// A bare word of a document: a number or date-time keeps its form, with
// digits as "9"; a name becomes "k"; keywords stay.
std::string wordShape(std::string_view w) {
  static const char* const kKeywords[] = {"true", "false", "inf",  "nan",
                                          "+inf", "-inf",  "+nan", "-nan"};
  for (const char* k : kKeywords)
    if (w == k) return std::string(w);
  const bool number = isDigit(w[0]) || ((w[0] == '+' || w[0] == '-') && w.size() > 1);
  if (!number) return w.size() > 64 ? "k+long" : "k";
  std::string out;
  for (char c : w) {
    if (isDigit(c)) {
      if (out.empty() || out.back() != '9') out += '9';
    } else {
      out += c;
    }
  }
  return out;
}

std::string floatClass(double f) {
  if (std::isnan(f)) return "nan";
  if (std::isinf(f)) return f > 0 ? "inf" : "-inf";
  if (f == 0) return std::signbit(f) ? "-0" : "0";
  const std::string sign = f < 0 ? "-" : "";
  const double a = std::fabs(f);
  if (a < std::numeric_limits<double>::min()) return sign + "subnormal";
  if (a == std::numeric_limits<double>::max()) return sign + "max";
  if (a == std::floor(a)) return sign + (a >= 9007199254740992.0 ? "integral-big" : "integral");
  return sign + "f";
}

std::string integerClass(int64_t i) {
  if (i == std::numeric_limits<int64_t>::max()) return "max";
  if (i == std::numeric_limits<int64_t>::min()) return "min";
  const std::string sign = i < 0 ? "-" : "";
  const uint64_t a = i < 0 ? 0 - static_cast<uint64_t>(i) : static_cast<uint64_t>(i);
  if (a == 0) return "0";
  return sign + (a > (uint64_t{1} << 53) ? "big" : "i");
}

}  // namespace

std::string DocumentShape(std::string_view doc) {
  std::string out;
  bool escape = false;  // the token before was a backslash
  for (const std::string& t : SplitTokens(doc)) {
    const unsigned char c = t[0];
    if (escape) {
      escape = false;
      // The escape letter counts, its digits do not.
      if (isLetter(c) || isDigit(c)) {
        out += static_cast<char>(c);
        continue;
      }
    }
    if (c == ' ' || c == '\t') {
      if (out.empty() || out.back() != ' ') out += ' ';
    } else if (c >= 0x80) {
      if (out.empty() || out.back() != 'U') out += 'U';
    } else if (isLetter(c) || isDigit(c) || c == '_' || c == '-' || c == '+' || c == '.' ||
               c == ':') {
      out += wordShape(t);
    } else {
      escape = c == '\\';
      out += t;
    }
  }
  return out;
}

std::string TreeShape(const toml::Value& v) {
  switch (v.kind()) {
    case toml::Kind::Table: {
      std::vector<std::string> members;
      for (const auto& [name, member] : v.members())
        members.push_back(textShape(name) + ":" + TreeShape(member));
      std::sort(members.begin(), members.end());
      std::string out = "{";
      for (const std::string& m : members) out += m + ",";
      return out + "}";
    }
    case toml::Kind::ArrayOfTables:
    case toml::Kind::Array: {
      std::string out = v.isArrayOfTables() ? "[[" : "[";
      for (const toml::Value& e : v.elements()) out += TreeShape(e) + ",";
      return out + (v.isArrayOfTables() ? "]]" : "]");
    }
    case toml::Kind::String:
      return "s\"" + textShape(v.asString()) + "\"";
    case toml::Kind::Integer:
      return "i:" + integerClass(v.asInteger());
    case toml::Kind::Float:
      return "f:" + floatClass(v.asFloat());
    case toml::Kind::Boolean:
      return "b";
    case toml::Kind::Datetime: {
      const toml::Datetime& d = v.asDatetime();
      std::string out = "d" + std::to_string(static_cast<int>(d.kind));
      if (d.nanosecond != 0) out += ".f";
      if (d.kind == toml::DatetimeKind::Offset) out += d.offsetZ ? "Z" : "+";
      return out;
    }
  }
  return "";
}

}  // namespace probekit::search
