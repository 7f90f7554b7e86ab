#include "cmd/specprobe/reports/pretty_json.h"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <vector>

#include <nlohmann/json.hpp>

namespace specprobe {

namespace {

using json = nlohmann::json;

constexpr size_t kIndent = 2;
constexpr size_t kWidth = 100;
// Room kept at the end of a one-line container for the "," that may follow.
constexpr size_t kComma = 1;

// Columns taken by a UTF-8 text: one per character.
size_t width(std::string_view s) {
  return static_cast<size_t>(std::count_if(
      s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::string spaces(size_t n) {
  return std::string(n, ' ');
}

// A string literal that is safe to paste into HTML: "<", ">" and "&" are
// escaped as well.
std::string stringLiteral(const std::string& s) {
  std::string dumped = json(s).dump(-1, ' ', false, json::error_handler_t::replace);
  std::string out;
  out.reserve(dumped.size());
  for (char c : dumped) {
    switch (c) {
      case '<':
        out += "\\u003c";
        break;
      case '>':
        out += "\\u003e";
        break;
      case '&':
        out += "\\u0026";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Numbers in plain decimal notation, never with an exponent.
std::string numberText(const json& v) {
  if (!v.is_number_float()) return v.dump();
  char buf[512];
  auto res = std::to_chars(buf, buf + sizeof buf, v.get<double>(), std::chars_format::fixed);
  if (res.ec != std::errc()) return v.dump();
  return std::string(buf, res.ptr);
}

// Whether the value can stand on one line at all (before counting columns):
// a scalar, an array of scalars, or an object whose members are all scalars
// or arrays of scalars.
bool flat(const json& v) {
  if (v.is_array()) {
    return std::none_of(v.begin(), v.end(),
                        [](const json& e) { return e.is_object() || e.is_array(); });
  }
  if (v.is_object()) {
    return std::all_of(v.begin(), v.end(), [](const json& e) { return !e.is_object() && flat(e); });
  }
  return true;
}

// The one-line form of a flat value.
std::string oneLine(const json& v) {
  if (v.is_object()) {
    std::string out = "{";
    for (auto it = v.begin(); it != v.end(); ++it) {
      if (it != v.begin()) out += ", ";
      out += stringLiteral(it.key()) + ": " + oneLine(it.value());
    }
    return out + "}";
  }
  if (v.is_array()) {
    std::string out = "[";
    for (auto it = v.begin(); it != v.end(); ++it) {
      if (it != v.begin()) out += ", ";
      out += oneLine(*it);
    }
    return out + "]";
  }
  if (v.is_string()) return stringLiteral(v.get_ref<const std::string&>());
  if (v.is_number()) return numberText(v);
  return v.dump();
}

class Printer {
 public:
  std::string out;

  // Writes v whose first character stands at column col on a line indented
  // by level steps.
  void value(const json& v, size_t level, size_t col, bool top) {
    if (v.is_object()) {
      if (v.empty()) {
        out += "{}";
      } else if (!top && flat(v) && col + width(oneLine(v)) + kComma <= kWidth) {
        out += oneLine(v);
      } else {
        object(v, level);
      }
    } else if (v.is_array()) {
      if (flat(v)) {
        wrappedArray(v, col);
      } else {
        arrayLines(v, level);
      }
    } else {
      out += oneLine(v);
    }
  }

 private:
  struct Member {
    std::string key;  // as a string literal
    const json* v;
    std::string line;  // one-line form, for candidates
    bool oneLine;
  };

  void object(const json& v, size_t level) {
    size_t inner = (level + 1) * kIndent;
    std::vector<Member> members;
    for (auto it = v.begin(); it != v.end(); ++it) {
      const json& m = it.value();
      bool candidate = flat(m);
      members.push_back({stringLiteral(it.key()), &m, candidate ? oneLine(m) : "", candidate});
    }

    // Align the one-line values after the longest key among them; an object
    // or array that would then run past the line width moves to the
    // multi-line group, which may shorten the longest key, so repeat until
    // nothing moves. A long scalar has no other form and stays.
    size_t pad = 0;
    for (bool moved = true; moved;) {
      moved = false;
      pad = 0;
      for (const Member& m : members) {
        if (m.oneLine) pad = std::max(pad, width(m.key));
      }
      for (Member& m : members) {
        bool container = m.v->is_object() || m.v->is_array();
        if (m.oneLine && container && inner + pad + 2 + width(m.line) + kComma > kWidth) {
          m.oneLine = false;
          moved = true;
        }
      }
    }
    std::stable_partition(members.begin(), members.end(),
                          [](const Member& m) { return m.oneLine; });

    out += "{\n";
    for (size_t i = 0; i < members.size(); ++i) {
      const Member& m = members[i];
      out += spaces(inner) + m.key + ": ";
      if (m.oneLine) {
        out += spaces(pad - width(m.key)) + m.line;
      } else if (m.v->is_object() && !m.v->empty()) {
        object(*m.v, level + 1);
      } else {
        value(*m.v, level + 1, inner + width(m.key) + 2, false);
      }
      out += i + 1 < members.size() ? ",\n" : "\n";
    }
    out += spaces(level * kIndent) + "}";
  }

  // One element per line, one level deeper.
  void arrayLines(const json& v, size_t level) {
    size_t inner = (level + 1) * kIndent;
    out += "[\n";
    for (auto it = v.begin(); it != v.end(); ++it) {
      out += spaces(inner);
      value(*it, level + 1, inner, false);
      out += std::next(it) != v.end() ? ",\n" : "\n";
    }
    out += spaces(level * kIndent) + "]";
  }

  // An array of scalars on one line, continued under its first element when
  // the line would pass the width.
  void wrappedArray(const json& v, size_t col) {
    size_t start = col + 1;
    size_t c = start;
    out += "[";
    for (auto it = v.begin(); it != v.end(); ++it) {
      std::string e = oneLine(*it);
      // After the element comes "," or, for the last, "]" and perhaps ",".
      size_t w = width(e) + (std::next(it) == v.end() ? 1 + kComma : 1);
      if (it != v.begin()) {
        if (c + 2 + w > kWidth) {
          out += ",\n" + spaces(start);
          c = start;
        } else {
          out += ", ";
          c += 2;
        }
      }
      out += e;
      c += width(e);
    }
    out += "]";
  }
};

bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

size_t skipSpace(std::string_view text, size_t i) {
  while (i < text.size() && isSpace(text[i])) ++i;
  return i;
}

// The end (one past the closing bracket) of the object or array that opens
// at text[i], or npos when it is not closed or nests deeper than the limit.
size_t containerEnd(std::string_view text, size_t i) {
  int depth = 0;
  bool inString = false;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (inString) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '{' || c == '[') {
      if (++depth > kMaxPrettyDepth) return std::string_view::npos;
    } else if (c == '}' || c == ']') {
      if (--depth == 0) return i + 1;
    }
  }
  return std::string_view::npos;
}

// The JSON values of the text: objects or arrays one after another, or a
// single value of any kind.
std::optional<std::vector<json>> parseValues(std::string_view text) {
  std::vector<json> values;
  size_t i = skipSpace(text, 0);
  if (i == text.size()) return std::nullopt;
  while (i < text.size()) {
    size_t end = text.size();
    if (text[i] == '{' || text[i] == '[') {
      end = containerEnd(text, i);
      if (end == std::string_view::npos) return std::nullopt;
    } else if (!values.empty()) {
      return std::nullopt;
    }
    json v = json::parse(text.substr(i, end - i), nullptr, false);
    if (v.is_discarded()) return std::nullopt;
    values.push_back(std::move(v));
    i = skipSpace(text, end);
  }
  return values;
}

}  // namespace

std::optional<std::string> prettyJSON(std::string_view text) {
  // The reader would stop at a NUL byte and format only what comes before.
  if (text.find('\0') != std::string_view::npos) return std::nullopt;
  auto values = parseValues(text);
  if (!values) return std::nullopt;
  Printer p;
  for (const json& v : *values) {
    p.value(v, 0, 0, true);
    p.out += "\n";
  }
  return std::move(p.out);
}

}  // namespace specprobe
