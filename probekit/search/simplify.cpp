#include "probekit/search/simplify.h"

#include <algorithm>

#include "probekit/search/literals.h"
#include "probekit/search/tokens.h"
#include "probekit/toml/scalars.h"

namespace probekit::search {

namespace {

bool digitsAt(std::string_view w, size_t at, size_t n) {
  if (w.size() < at + n) return false;
  return std::all_of(w.begin() + at, w.begin() + at + n, IsDigit);
}

// Adds candidates that differ from the original and from each other.
class Candidates {
 public:
  explicit Candidates(std::string_view original) : original_(original) {}
  void add(std::string c) {
    if (c != original_ && std::find(out_.begin(), out_.end(), c) == out_.end())
      out_.push_back(std::move(c));
  }
  std::vector<std::string> take() { return std::move(out_); }

 private:
  std::string_view original_;
  std::vector<std::string> out_;
};

std::string without(std::string_view s, char c) {
  std::string out;
  for (char x : s)
    if (x != c) out += x;
  return out;
}

// One field of a date-time simpler at a time, by position: the same for a
// valid date-time and for one with a mistake somewhere else.
void datetimeCandidates(const std::string& w, Candidates& out) {
  auto replace = [&](size_t at, std::string_view by) {
    if (digitsAt(w, at, by.size()) && w.compare(at, by.size(), by) != 0)
      out.add(w.substr(0, at) + std::string(by) + w.substr(at + by.size()));
  };
  size_t time = std::string::npos;
  if (digitsAt(w, 0, 4) && w.size() > 4 && w[4] == '-') {
    // The date alone, where the time does not matter.
    if (w.size() > 11 && digitsAt(w, 11, 2)) out.add(w.substr(0, 10));
    replace(0, "2000");
    if (w.size() > 7 && w[7] == '-') replace(5, "01");
    if (w.size() >= 10) replace(8, "01");
    if (w.size() > 10 && (w[10] == 't' || w[10] == ' '))
      out.add(w.substr(0, 10) + "T" + w.substr(11));
    if (w.size() > 11 && (w[10] == 'T' || w[10] == 't' || w[10] == ' ')) {
      time = 11;
      // The time alone, where the date does not matter.
      if (digitsAt(w, 11, 2)) out.add(w.substr(11));
    }
  } else if (digitsAt(w, 0, 2) && w.size() > 2 && w[2] == ':') {
    time = 0;
  }
  if (time == std::string::npos) return;
  replace(time, "00");
  replace(time + 3, "00");
  size_t at = time + 5;
  if (w.size() > at && w[at] == ':') {
    replace(time + 6, "00");
    at = time + 8;
  }
  if (w.size() > at && w[at] == '.') {
    size_t end = at + 1;
    while (end < w.size() && IsDigit(w[end])) ++end;
    out.add(w.substr(0, at) + w.substr(end));
    at = end;
  }
  if (w.size() > at && (w[at] == '+' || w[at] == '-' || w[at] == 'z' || w[at] == 'Z')) {
    // A local date-time, where the offset does not matter; else Z.
    if (time > 0) out.add(w.substr(0, at));
    if (w[at] != 'Z')
      out.add(w.substr(0, at) + "Z" + w.substr(std::min(w.size(), w[at] == 'z' ? at + 1 : at + 6)));
  }
}

void numberCandidates(std::string_view w, const toml::Value& v, bool valid, Candidates& out) {
  const std::string_view u = w.substr(w[0] == '+' || w[0] == '-' ? 1 : 0);
  const bool prefixed = u.size() > 2 && u[0] == '0' && (u[1] == 'x' || u[1] == 'o' || u[1] == 'b');
  if (valid && v.kind() == toml::Kind::Float) {
    out.add("1.0");
    if (u.find_first_of("eE") != std::string_view::npos) out.add("1e1");
  }
  if (prefixed) {
    out.add(std::string(u.substr(0, 2)) + "1");
    const std::string decimal = toml::DecimalText(u.substr(2), u[1] == 'x'   ? 16
                                                               : u[1] == 'o' ? 8
                                                                             : 2);
    if (!decimal.empty()) out.add(decimal);
  }
  if (w.find('_') != std::string_view::npos) out.add(without(w, '_'));
  if (w[0] == '+') out.add(std::string(w.substr(1)));
  // Each run of digits 1, the mistake kept: 2_ becomes 1_.
  if (!valid && !prefixed) {
    std::string ones;
    for (size_t i = 0; i < w.size(); ++i) {
      if (!IsDigit(w[i]))
        ones += w[i];
      else if (i == 0 || !IsDigit(w[i - 1]))
        ones += '1';
    }
    out.add(ones);
  }
}

void stringCandidates(std::string_view lit, bool key, Candidates& out) {
  const char q = lit[0];
  const size_t open = lit.size() >= 6 && lit.compare(0, 3, std::string(3, q)) == 0 ? 3 : 1;
  if (lit.size() < 2 * open || lit.back() != q) return;  // broken off
  const std::string_view text = lit.substr(open, lit.size() - 2 * open);
  const std::string delim(open, q);
  auto lacks = [&](std::string_view chars) {
    return std::none_of(text.begin(), text.end(), [&](char c) {
      return chars.find(c) != std::string_view::npos || static_cast<unsigned char>(c) < 0x20 ||
             c == 0x7F;
    });
  };
  if (key) {
    // A literal key's text, or a basic one's without escapes, may be bare.
    if (!text.empty() && IsBareKey(text)) out.add(std::string(text));
    out.add("a");
    out.add("\"a\"");
  } else if (!text.empty()) {
    // Never back from the empty text to "a": each step is simpler.
    out.add("\"\"");
    if (text != "a") out.add("\"a\"");
    out.add(delim + delim);
    if (text != "a") out.add(delim + "a" + delim);
  }
  // The same text on one line, and in double quotes: a multi-line string
  // on one line keeps its escapes (or its literal text), a literal
  // string's text needs none.
  if (open == 3 && lacks(std::string(1, q))) out.add(std::string(1, q) + std::string(text) + q);
  if (q == '\'' && lacks("\"\\")) out.add("\"" + std::string(text) + "\"");
}

}  // namespace

std::vector<LiteralSpan> LiteralSpans(std::string_view doc) {
  std::vector<LiteralSpan> out;
  for (size_t i = 0; i < doc.size();) {
    const char c = doc[i];
    if (c == '"' || c == '\'') {
      const StringSpan span = StringAt(doc, i);
      out.push_back({i, span.end, KeyFollows(doc, span.end, InHeader(doc, i))});
      i = std::max(span.end, i + 1);
    } else if (c == '#') {
      while (i < doc.size() && doc[i] != '\n') ++i;
    } else if (IsWordChar(c)) {
      size_t end = i;
      while (end < doc.size() && IsWordChar(doc[end])) ++end;
      // A date, a space and a time are one date-time.
      if (end - i == 10 && digitsAt(doc, end + 1, 2) && doc[end] == ' ' && end + 3 < doc.size() &&
          doc[end + 3] == ':') {
        ++end;
        while (end < doc.size() && IsWordChar(doc[end])) ++end;
      }
      const std::string_view word = doc.substr(i, end - i);
      const bool key =
          KeyFollows(doc, end, InHeader(doc, i)) || word.front() == '.' || word.back() == '.';
      if (!key) out.push_back({i, end, false});
      i = end;
    } else {
      ++i;
    }
  }
  return out;
}

std::vector<std::string> SimplerLiterals(std::string_view literal, bool key,
                                         toml::Version version) {
  Candidates out(literal);
  if (literal.empty()) return out.take();
  if (literal[0] == '"' || literal[0] == '\'') {
    stringCandidates(literal, key, out);
    return out.take();
  }
  out.add("1");
  toml::Value v;
  const bool valid = !toml::parseScalar(literal, version, v);
  const std::string w(literal);
  if (toml::looksLikeDatetime(w)) {
    datetimeCandidates(w, out);
  } else if (IsDigit(w[0]) || ((w[0] == '+' || w[0] == '-') && w.size() > 1)) {
    numberCandidates(w, v, valid, out);
  }
  return out.take();
}

std::vector<toml::Value> SimplerValues(const toml::Value& v) {
  std::vector<toml::Value> out;
  if (v.kind() != toml::Kind::Integer || v.asInteger() != 1) out.push_back(toml::Value::integer(1));
  switch (v.kind()) {
    case toml::Kind::Float:
      if (v.asFloat() != 1.0) out.push_back(toml::Value::floating(1.0));
      break;
    case toml::Kind::String:
      if (!v.asString().empty()) out.push_back(toml::Value::string(""));
      if (v.asString() != "a" && !v.asString().empty()) out.push_back(toml::Value::string("a"));
      break;
    case toml::Kind::Datetime: {
      const toml::Datetime& dt = v.asDatetime();
      auto with = [&](auto change) {
        toml::Datetime d = dt;
        change(d);
        if (d.year != dt.year || d.month != dt.month || d.day != dt.day || d.hour != dt.hour ||
            d.minute != dt.minute || d.second != dt.second || d.nanosecond != dt.nanosecond ||
            d.offsetZ != dt.offsetZ || d.offsetMinutes != dt.offsetMinutes)
          out.push_back(toml::Value::datetime(d));
      };
      if (dt.kind != toml::DatetimeKind::LocalTime) {
        with([](toml::Datetime& d) { d.year = 2000; });
        with([](toml::Datetime& d) { d.month = 1; });
        with([](toml::Datetime& d) { d.day = 1; });
      }
      if (dt.kind != toml::DatetimeKind::LocalDate) {
        with([](toml::Datetime& d) { d.hour = 0; });
        with([](toml::Datetime& d) { d.minute = 0; });
        with([](toml::Datetime& d) { d.second = 0; });
        with([](toml::Datetime& d) { d.nanosecond = 0; });
      }
      if (dt.kind == toml::DatetimeKind::Offset)
        with([](toml::Datetime& d) {
          d.offsetZ = true;
          d.offsetMinutes = 0;
        });
      // Fewer parts: a local date-time for an offset one, a date for one
      // with a date and a time.
      toml::Datetime fewer = dt;
      fewer.offsetZ = false;
      fewer.offsetMinutes = 0;
      if (dt.kind == toml::DatetimeKind::Offset) {
        fewer.kind = toml::DatetimeKind::LocalDatetime;
        out.push_back(toml::Value::datetime(fewer));
      }
      if (dt.kind == toml::DatetimeKind::Offset || dt.kind == toml::DatetimeKind::LocalDatetime) {
        fewer.kind = toml::DatetimeKind::LocalDate;
        fewer.hour = fewer.minute = fewer.second = fewer.nanosecond = 0;
        out.insert(out.begin() + 1, toml::Value::datetime(fewer));
      }
      break;
    }
    default:
      break;
  }
  return out;
}

}  // namespace probekit::search
