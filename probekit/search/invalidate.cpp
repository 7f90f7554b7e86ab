/*
 * Makes an invalid document from a generated valid one by applying a single randomly drawn kind of
 * mistake to a copy of its text. Invalidate builds one Mistakes object per call, and make draws a
 * kind that tryOne dispatches to a method. Each method uses pick to choose one of the document's
 * marks, which are spans such as keys, values, headers, strings and comments, and then inserts,
 * replaces or erases text at that span. A method that finds no fitting place returns false before
 * touching text_. The marks' offsets therefore still match text_ for every later draw, since the
 * first edit that succeeds ends make.
 */
#include "probekit/search/invalidate.h"

#include <optional>
#include <string_view>
#include <vector>

namespace probekit::search {

namespace {

using Kind = Mark::Kind;

// Integer literals just beyond the signed 64-bit range, in decimal, hexadecimal, octal and binary.
// For example, 9223372036854775808 is one more than the largest signed 64-bit value.
const char* const kIntegersOutOfRange[] = {
    "9223372036854775808",
    "-9223372036854775809",
    "0x8000000000000000",
    "0o1000000000000000000000",
    "99999999999999999999",
    "-99999999999999999999",
    "0b10000000000000000000000000000000000000000000000000000000000000000"};

// Malformed integers: leading zeros, misplaced underscores, empty or upper-case base prefixes, a
// sign before a prefix, and stray characters.
const char* const kBadIntegers[] = {"01",  "+01",   "-01",  "0_1",   "1__2", "_1",   "1_",
                                    "0x",  "0x_1",  "0X1F", "0xG",   "+0x1", "-0b1", "0b2",
                                    "0o8", "1,000", "1 2",  "0x1.0", "00",   "--1",  "1-"};

// Malformed floats: a missing digit on either side of the point or in the exponent, misplaced
// underscores, leading zeros, and wrongly spelled special values.
const char* const kBadFloats[] = {"1.",   ".5",      "1.e5", "1e",       "1e+",     "1e_5",
                                  "1_.5", "1._5",    "00.5", "01.5",     "1.5e1.5", "+.5",
                                  "nan1", "NaN",     "Inf",  "infinity", "1e5e5",   "1.5.5",
                                  "-.5",  "1.0e-_5", "0.1_", "+-1.0",    "1.0 e5",  "++inf"};

// Booleans with the wrong case, truncated or extended, or split by a space.
const char* const kBadBooleans[] = {"True", "FALSE", "t", "yes", "truee", "fals", "tru e"};

// Date-times and times of the wrong shape, such as single digits in a field, a wrong separator, a
// missing part, or an offset where none may stand.
const char* const kBadDatetimes[] = {"1979-5-27",
                                     "1979-05-7",
                                     "79-05-27",
                                     "1979-05-27T7:32:00",
                                     "1979-05-27T07:32:0",
                                     "1979-05-27T07:32:00.",
                                     "1979-05-27T07:32:00+7:00",
                                     "1979-05-27T07:32:00+0700",
                                     "1979-05-27T",
                                     "1979-05-27 T07:32:00",
                                     "1979-05-27_07:32:00",
                                     "1979-05-27T07:32:00Z+01:00",
                                     "07:32:00Z",
                                     "1979-05-27Z",
                                     "1979/05/27",
                                     "1979-05-27T07:32",
                                     "07:32:00-07:00",
                                     "1979-05-27T07:32:00.Z",
                                     "1979-05-27T07:32:00 Z",
                                     "1979-05-27t07:32:00zz",
                                     "0000-00-00",
                                     "1979-05-"};

// Date-times of every shape with one field out of range.
const char* const kDatetimesOutOfRange[] = {"2023-02-29",
                                            "1900-02-29",
                                            "2100-02-29",
                                            "2000-02-30",
                                            "2024-04-31",
                                            "1979-13-01",
                                            "1979-00-10",
                                            "1979-05-32",
                                            "1979-05-00",
                                            "1979-05-27T24:00:00",
                                            "1979-05-27T23:60:00",
                                            "1979-05-27T23:59:61",
                                            "24:00:00",
                                            "23:60:00",
                                            "00:00:61",
                                            "1979-05-27T07:32:00+24:00",
                                            "1979-05-27T07:32:00+00:60",
                                            "1979-05-27T07:32:00-25:00",
                                            "2023-02-29T00:00:00Z",
                                            "1979-06-31T07:32:00"};

// Written as C++ literals, so "\\q" puts a backslash and a q into the document. Each one goes
// right after the opening quote of a basic string.
const char* const kBadEscapes[] = {"\\q", "\\u12",    "\\uD800", "\\U00110000", "\\x4",
                                   "\\ ", "\\U1F600", "\\uDFFF", "\\'",         "\\/",
                                   "\\a", "\\0",      "\\u00G1"};

// Byte sequences that are not valid UTF-8. They are inserted inside a string or comment, where the
// reader must check the encoding.
const char* const kBadUtf8[] = {"\xC3", "\xFF",    "\xED\xA0\x80", "\xC0\xAF", "\xF4\x90\x80\x80",
                                "\x80", "\xE2\x82"};

// Holds a working copy of the document's text and the references it edits from. The rng and
// document it refers to must outlive the object, which lives only for one Invalidate call.
class Mistakes {
 public:
  Mistakes(Random& rng, const GeneratedDocument& doc, const Syntax& syntax)
      : rng_(rng), doc_(doc), syntax_(syntax), text_(doc.text) {}

  std::string make() {
    // A kind of mistake that the document has no place for gives way to
    // another; the last resort always applies.
    for (int attempt = 0; attempt < 8; ++attempt) {
      // The drawn index picks a case in tryOne, so weight 12 belongs to duplicateKey and the last
      // weight to invalidUtf8. Any index beyond 8 also reaches invalidUtf8.
      if (tryOne(rng_.weighted({12, 10, 10, 14, 12, 10, 10, 8, 10, 6}))) return text_;
    }
    // Reached only after eight draws in a row found no place. A key with no value is invalid in
    // any document, and a line break is added first if needed, so the key starts its own line.
    return text_ + (endsInNewline() ? "" : doc_.newline) + "key =" + doc_.newline;
  }

 private:
  bool tryOne(size_t kind) {
    switch (kind) {
      case 0:
        return duplicateKey();
      case 1:
        return redefine();
      case 2:
        return outOfRange();
      case 3:
        return malformedValue();
      case 4:
        return controlCharacter();
      case 5:
        return unclosed();
      case 6:
        return badEscape();
      case 7:
        return newerSyntax();
      case 8:
        return brokenLine();
      default:
        return invalidUtf8();
    }
  }

  // Marks with an empty span are skipped, so replace and erase always act on at least one
  // character. Returns nullopt when the document has no mark of the requested kinds.
  std::optional<Mark> pick(std::initializer_list<Kind> kinds) {
    std::vector<Mark> found;
    for (const Mark& m : doc_.marks)
      for (Kind k : kinds)
        if (m.kind == k && m.end > m.begin) found.push_back(m);
    if (found.empty()) return std::nullopt;
    return rng_.pick(found);
  }

  bool endsInNewline() const { return !text_.empty() && text_.back() == '\n'; }

  void replace(const Mark& m, std::string_view with) {
    text_.replace(m.begin, m.end - m.begin, with);
  }

  // Inserts a copy of the key/value line right after the original, so the same key is defined
  // twice. If the span does not end in '\n' (the last line of the document), the copy is given a
  // leading newline; for example, "a = 1" becomes "a = 1\na = 1".
  bool duplicateKey() {
    auto m = pick({Kind::KeyValue});
    if (!m) return false;
    std::string line = text_.substr(m->begin, m->end - m->begin);
    if (line.empty() || line.back() != '\n') line = doc_.newline + line;
    text_.insert(m->end, line);
    return true;
  }

  // Appends one of the generator's prepared redefinitions, separated from the text by a newline.
  bool redefine() {
    if (doc_.redefinitions.empty()) return false;
    text_ += (endsInNewline() ? "" : doc_.newline) + rng_.pick(doc_.redefinitions) + doc_.newline;
    return true;
  }

  // A coin decides between an integer and a date-time. If the chosen kind is missing, the attempt
  // fails without trying the other kind.
  bool outOfRange() {
    if (rng_.coin()) {
      auto m = pick({Kind::Integer});
      if (!m) return false;
      replace(*m, rng_.pick(kIntegersOutOfRange));
      return true;
    }
    auto m = pick({Kind::Datetime});
    if (!m) return false;
    replace(*m, rng_.pick(kDatetimesOutOfRange));
    return true;
  }

  // The replacement list follows the kind of the picked mark; the default branch covers Datetime,
  // the only kind left.
  bool malformedValue() {
    auto m = pick({Kind::Integer, Kind::Float, Kind::Boolean, Kind::Datetime});
    if (!m) return false;
    switch (m->kind) {
      case Kind::Integer:
        replace(*m, rng_.pick(kBadIntegers));
        break;
      case Kind::Float:
        replace(*m, rng_.pick(kBadFloats));
        break;
      case Kind::Boolean:
        replace(*m, rng_.pick(kBadBooleans));
        break;
      default:
        replace(*m, rng_.pick(kBadDatetimes));
        break;
    }
    return true;
  }

  // Right after the opening delimiter of a string, or the '#' of a comment.
  std::optional<size_t> insideTextPlace() {
    // A string whose first three characters are all its opening quote is multi-line, so the
    // insertion point moves past all three. For example, """abc""" gives offset 3. A comment gets
    // the offset right after '#'.
    auto m = pick({Kind::BasicString, Kind::LiteralString, Kind::Comment});
    if (!m) return std::nullopt;
    size_t at = m->begin + 1;
    if (m->kind != Kind::Comment &&
        text_.compare(m->begin, 3, std::string(3, text_[m->begin])) == 0)
      at = m->begin + 3;
    return at;
  }

  // One time in four, a carriage return goes at the end of a key/value or header line; otherwise a
  // control character from kControls goes inside a string or comment.
  bool controlCharacter() {
    if (rng_.percent(25)) {
      // A carriage return that no line feed follows.
      auto m = pick({Kind::KeyValue, Kind::Header});
      if (!m) return false;
      // Steps back over the trailing '\n' and '\r', so the insertion lands before the line break
      // rather than on the next line.
      size_t at = m->end;
      while (at > m->begin && (text_[at - 1] == '\n' || text_[at - 1] == '\r')) --at;
      text_.insert(at, rng_.coin() ? "\r" : "\r ");
      return true;
    }
    auto at = insideTextPlace();
    if (!at) return false;
    // Control characters, none of them a tab, that TOML does not allow unescaped in strings or
    // comments.
    static const char kControls[] = {'\0',   '\x01', '\x08', '\x0B', '\x0C',
                                     '\x0E', '\x1B', '\x1F', '\x7F', '\r'};
    text_.insert(*at, 1, rng_.pick(kControls));
    return true;
  }

  bool invalidUtf8() {
    auto at = insideTextPlace();
    if (!at) return false;
    text_.insert(*at, rng_.pick(kBadUtf8));
    return true;
  }

  bool unclosed() {
    auto m = pick(
        {Kind::BasicString, Kind::LiteralString, Kind::Array, Kind::InlineTable, Kind::Header});
    if (!m) return false;
    // For a header, only the first ']' inside the mark is removed, so a [[x]] header keeps one of
    // its two closing brackets.
    if (m->kind == Kind::Header) {
      const size_t close = text_.find(']', m->begin);
      if (close == std::string::npos || close >= m->end) return false;
      text_.erase(close, 1);
      return true;
    }
    // A string counts as triple-quoted only when its span holds at least six characters, enough
    // for both sets of delimiters. Then all three closing quotes are erased; for example, '''x'''
    // loses its last three characters.
    const bool triple = (m->kind == Kind::BasicString || m->kind == Kind::LiteralString) &&
                        m->end - m->begin >= 6 &&
                        text_.compare(m->begin, 3, std::string(3, text_[m->begin])) == 0;
    text_.erase(triple ? m->end - 3 : m->end - 1, triple ? 3 : 1);
    return true;
  }

  bool badEscape() {
    auto m = pick({Kind::BasicString});
    if (!m) return false;
    // Only basic strings accept escapes, so a triple opening is checked for '"' alone.
    const bool triple = text_.compare(m->begin, 3, "\"\"\"") == 0 && m->end - m->begin >= 6;
    text_.insert(m->begin + (triple ? 3 : 1), rng_.pick(kBadEscapes));
    return true;
  }

  // What TOML 1.0.0 does not allow yet: a newline or a trailing comma in an
  // inline table, a time without seconds, the escapes \e and \xHH.
  bool newerSyntax() {
    // In 1.1.0 these forms are valid, so this kind applies only to 1.0.0 documents.
    if (syntax_.version != toml::Version::V1_0_0) return false;
    switch (rng_.below(4)) {
      case 0: {
        auto m = pick({Kind::InlineTable});
        if (!m) return false;
        text_.insert(m->begin + 1, doc_.newline);
        return true;
      }
      case 1: {
        auto m = pick({Kind::InlineTable});
        // An empty table is skipped, and so below is one that already ends in a comma or holds
        // only spaces, because a comma there would be wrong in every version. For example, "{a = 1
        // }" becomes "{a = 1, }".
        if (!m || text_.compare(m->begin, m->end - m->begin, "{}") == 0) return false;
        size_t close = m->end - 1;
        while (close > m->begin && text_[close - 1] == ' ') --close;
        if (text_[close - 1] == '{' || text_[close - 1] == ',') return false;
        text_.insert(close, ",");
        return true;
      }
      case 2: {
        auto m = pick({Kind::Datetime});
        if (!m) return false;
        // Trims a time to hours and minutes. For example, with "07:32:00.5Z" the colon is at 2,
        // end moves from 8 past ".5" to 10, and the result is "07:32Z". A local date has no colon
        // and fails.
        const std::string lit = text_.substr(m->begin, m->end - m->begin);
        const size_t colon = lit.find(':');
        if (colon == std::string::npos) return false;
        // HH:MM:SS[.frac] -> HH:MM, keeping an offset.
        size_t end = colon + 6;
        while (end < lit.size() && (lit[end] == '.' || (lit[end] >= '0' && lit[end] <= '9'))) ++end;
        replace(*m, lit.substr(0, colon + 3) + lit.substr(end));
        return true;
      }
      default: {
        auto m = pick({Kind::BasicString});
        if (!m) return false;
        const bool triple = text_.compare(m->begin, 3, "\"\"\"") == 0 && m->end - m->begin >= 6;
        // \e and \x41 are escapes that 1.0.0 does not have.
        text_.insert(m->begin + (triple ? 3 : 1), rng_.coin() ? "\\e" : "\\x41");
        return true;
      }
    }
  }

  // A key/value line without its value, two on one line, or a space or a
  // non-ASCII letter in a bare key.
  bool brokenLine() {
    // Case 0 removes the value and leaves a key with nothing after its '='.
    switch (rng_.below(3)) {
      case 0: {
        auto m = pick({Kind::Integer, Kind::Float, Kind::Boolean, Kind::Datetime, Kind::BasicString,
                       Kind::LiteralString, Kind::Array, Kind::InlineTable});
        if (!m) return false;
        replace(*m, "");
        return true;
      }
      case 1: {
        auto m = pick({Kind::KeyValue});
        if (!m) return false;
        const std::string_view line(text_.data() + m->begin, m->end - m->begin);
        // A comment would swallow the joined line, and the last line has nothing to join with, so
        // both are skipped.
        if (line.find('#') != std::string_view::npos || m->end >= text_.size()) return false;
        size_t at = m->end;
        while (at > m->begin && (text_[at - 1] == '\n' || text_[at - 1] == '\r')) --at;
        // A span without a trailing line break gives no place to join two lines.
        if (at == m->end) return false;
        // The line break becomes a single space, which puts the next key/value on the same line.
        text_.replace(at, m->end - at, " ");
        return true;
      }
      default: {
        auto m = pick({Kind::BareKey});
        if (!m) return false;
        static const char* const kInserts[] = {" ", "\xC3\xA9", "!", "+", "*", "/"};
        // The position is drawn from 0 up to the key's length, both ends included, so the
        // character can also go right before or after the key.
        text_.insert(m->begin + rng_.below(m->end - m->begin + 1), rng_.pick(kInserts));
        return true;
      }
    }
  }

  Random& rng_;
  const GeneratedDocument& doc_;
  Syntax syntax_;
  std::string text_;
};

}  // namespace

// Each call works on a fresh copy of doc.text; the document itself is never changed.
std::string Invalidate(Random& rng, const GeneratedDocument& doc, const Syntax& syntax) {
  return Mistakes(rng, doc, syntax).make();
}

}  // namespace probekit::search
