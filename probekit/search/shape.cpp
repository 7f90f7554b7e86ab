#include "probekit/search/shape.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "probekit/search/tokens.h"
#include "probekit/toml/scalars.h"

namespace probekit::search {

namespace {

// Runs of letters become "a", runs of digits "9", control characters keep
// their code, non-ASCII becomes "U"; long texts are marked as such.
std::string textShape(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    const unsigned char c = s[i];
    char add;
    if (IsLetter(c)) {
      add = 'a';
    } else if (IsDigit(c)) {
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

// A bare word of a document in a value's place. A valid literal (a number,
// a boolean, a date-time) is a literal value and becomes "V". A word that is
// no literal keeps its form, which holds the mistake: the digits become "9"
// and letters count whatever their case (01 and 007 are alike, 01 and 1__2
// are not).
std::string wordShape(std::string_view w, toml::Version version) {
  toml::Value v;
  if (!toml::parseScalar(w, version, v)) {
    // The kind of value stays: a fault of floats is not one of integers.
    switch (v.kind()) {
      case toml::Kind::Integer:
        return "VI";
      case toml::Kind::Float:
        return "VF";
      case toml::Kind::Boolean:
        return "VB";
      default:
        return "VD";  // a date-time of any of the four kinds
    }
  }
  const bool number = IsDigit(w[0]) || ((w[0] == '+' || w[0] == '-') && w.size() > 1);
  if (!number) return w.size() > 64 ? "k+long" : "k";
  std::string out;
  for (char c : w) {
    if (IsDigit(c)) {
      if (out.empty() || out.back() != '9') out += '9';
    } else {
      out += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
  }
  return out;
}

}  // namespace

std::string DocumentShape(std::string_view doc, toml::Version version) {
  std::string out;
  // Runs of blanks and of non-ASCII characters are one.
  auto addRun = [&](char c) {
    if (out.empty() || out.back() != c) out += c;
  };
  for (size_t i = 0; i < doc.size();) {
    const unsigned char c = doc[i];
    if (c == '"' || c == '\'') {
      const StringSpan span = StringAt(doc, i);
      if (KeyFollows(doc, span.end, true)) {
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
    } else if (IsWordChar(c)) {
      size_t end = i;
      while (end < doc.size() && IsWordChar(doc[end])) ++end;
      const std::string_view word = doc.substr(i, end - i);
      // A key, or part of a dotted key whose other parts are quoted.
      if (KeyFollows(doc, end, !IsDigit(c)) || word.front() == '.' || word.back() == '.') {
        size_t part = 0;
        for (size_t j = 0; j <= word.size(); ++j) {
          if (j < word.size() && word[j] != '.') continue;
          if (j > part) out += j - part > 64 ? "k+long" : "k";
          if (j < word.size()) out += '.';
          part = j + 1;
        }
      } else {
        out += wordShape(word, version);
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
      // The JSON description that the encoder gets does not tell an array
      // of tables from an array of inline tables.
      std::string out = "[";
      for (const toml::Value& e : v.elements()) out += TreeShape(e) + ",";
      return out + "]";
    }
    case toml::Kind::String:
      return "s\"" + textShape(v.asString()) + "\"";
    case toml::Kind::Integer:
    case toml::Kind::Float:
    case toml::Kind::Boolean:
      return toml::kindName(v.kind());
    case toml::Kind::Datetime:
      return "datetime" + std::to_string(static_cast<int>(v.asDatetime().kind));
  }
  return "";
}

}  // namespace probekit::search
