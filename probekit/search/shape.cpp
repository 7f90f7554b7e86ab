#include "probekit/search/shape.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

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

// Classes of values that faults tend to depend on; the sign does not
// count.
std::string floatClass(double f) {
  const double a = std::fabs(f);
  if (std::isnan(f)) return "nan";
  if (std::isinf(f)) return "inf";
  if (a != 0 && a < std::numeric_limits<double>::min()) return "subnormal";
  return a == std::floor(a) ? "integral" : "fraction";
}

std::string integerClass(int64_t i) {
  if (i == std::numeric_limits<int64_t>::max() || i == std::numeric_limits<int64_t>::min())
    return "limit";
  const uint64_t a = i < 0 ? 0 - static_cast<uint64_t>(i) : static_cast<uint64_t>(i);
  if (a == 0) return "0";
  return a > (uint64_t{1} << 53) ? "big" : "i";
}

// A string that opens at doc[at]: where its text lies and where it ends
// (past the closing delimiter, or where it breaks off: a one-line string at
// the line end, a multi-line one at the end of the document).
struct StringSpan {
  size_t open = 1;  // length of the delimiter
  size_t textEnd = 0, end = 0;
};

StringSpan stringAt(std::string_view doc, size_t at) {
  const char q = doc[at];
  StringSpan s;
  s.open = doc.compare(at, 3, std::string(3, q)) == 0 ? 3 : 1;
  size_t i = at + s.open;
  while (i < doc.size()) {
    if (q == '"' && doc[i] == '\\') {
      i += 2;
      continue;
    }
    if (s.open == 1 && doc[i] == '\n') break;
    if (doc[i] == q && (s.open == 1 || doc.compare(i, 3, std::string(3, q)) == 0)) {
      size_t end = i + s.open;
      // Up to two quotes right before the closing delimiter are text.
      while (s.open == 3 && end < doc.size() && doc[end] == q && end - i < 5) ++end;
      s.textEnd = end - s.open;
      s.end = end;
      return s;
    }
    ++i;
  }
  s.textEnd = s.end = std::min(i, doc.size());
  return s;
}

bool isWordChar(char c) {
  return isLetter(c) || isDigit(c) || c == '_' || c == '-' || c == '+' || c == '.' || c == ':';
}

// Whether the text at doc[at] makes what stands before it a key: an equals
// sign or a dot, or for a name the end of a header.
bool keyFollows(std::string_view doc, size_t at, bool name) {
  while (at < doc.size() && (doc[at] == ' ' || doc[at] == '\t')) ++at;
  return at < doc.size() && (doc[at] == '=' || doc[at] == '.' || (name && doc[at] == ']'));
}

}  // namespace

std::string DocumentShape(std::string_view doc) {
  std::string out;
  // Runs of blanks and of non-ASCII characters are one.
  auto addRun = [&](char c) {
    if (out.empty() || out.back() != c) out += c;
  };
  for (size_t i = 0; i < doc.size();) {
    const unsigned char c = doc[i];
    if (c == '"' || c == '\'') {
      const StringSpan span = stringAt(doc, i);
      if (keyFollows(doc, span.end, true)) {
        out += 'k';
      } else {
        out += doc.substr(i, span.open);
        out += textShape(doc.substr(i + span.open, span.textEnd - i - span.open));
        out += doc.substr(span.textEnd, span.end - span.textEnd);
      }
      i = span.end;
    } else if (c == ' ' || c == '\t') {
      addRun(' ');
      ++i;
    } else if (c >= 0x80) {
      addRun('U');
      ++i;
      while (i < doc.size() && (static_cast<unsigned char>(doc[i]) & 0xC0) == 0x80) ++i;
    } else if (isWordChar(c)) {
      size_t end = i;
      while (end < doc.size() && isWordChar(doc[end])) ++end;
      const std::string_view word = doc.substr(i, end - i);
      // A key, or part of a dotted key whose other parts are quoted.
      if (keyFollows(doc, end, !isDigit(c)) || word.front() == '.' || word.back() == '.') {
        size_t part = 0;
        for (size_t j = 0; j <= word.size(); ++j) {
          if (j < word.size() && word[j] != '.') continue;
          if (j > part) out += j - part > 64 ? "k+long" : "k";
          if (j < word.size()) out += '.';
          part = j + 1;
        }
      } else {
        out += wordShape(word);
      }
      i = end;
    } else {
      out += static_cast<char>(c);
      ++i;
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
