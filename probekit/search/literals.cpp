/*
 * Generates random TOML literals, each paired with the value a correct reader must produce from
 * it: integers, floats, booleans, date-times, strings and key names. The public functions work in
 * two steps: the value generators (IntegerValue, FloatValue, StringValue, DatetimeValue, KeyName)
 * mix hand-picked edge values with random ones, then the literal writers spell each value in one
 * of the equivalent forms TOML allows, such as other bases, underscores, exponents, escapes and
 * quoting styles. Syntax steers both steps: its version gates the forms only TOML 1.1.0 has, and
 * intAsFloat narrows integers. Every choice is drawn from the caller's Random, so the same seed
 * gives the same literals.
 */
#include "probekit/search/literals.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

#include "probekit/toml/utf8.h"

namespace probekit::search {

namespace {

// 2^53 - 1 = 9007199254740991, the largest magnitude below which a 64-bit float holds every
// integer exactly; IntegerValue narrows to it under intAsFloat.
constexpr int64_t kSafeInteger = (int64_t{1} << 53) - 1;

// Characters that stand for themselves in a bare key.
bool isBareKeyChar(char c) {
  // ASCII letters, digits, underscore and hyphen only; any other byte, including every byte of a
  // multi-byte UTF-8 character, forces quoting.
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-';
}

// Works on single bytes: the C0 range and DEL. Bytes 0x80 and above are parts of UTF-8 sequences
// and never count.
bool isControl(unsigned char c) {
  return c < 0x20 || c == 0x7F;
}

// Zero-padded to width digits; the 16-byte buffer holds the 8 digits of any uint32_t plus the
// terminator.
std::string hex(uint32_t v, int width, bool upper) {
  char buf[16];
  std::snprintf(buf, sizeof buf, upper ? "%0*X" : "%0*x", width, v);
  return buf;
}

// Digits of v in a base (2, 8, 10 or 16), hexadecimal letters in the case
// asked for, or mixed.
std::string digitsOf(Random& rng, uint64_t v, int base) {
  // Chosen once per number; in the mixed case each letter flips its own coin, so 255 in base 16
  // may come out as "ff", "FF", "fF" or "Ff".
  const int letterCase = static_cast<int>(rng.below(3));  // lower, upper, mixed
  std::string out;
  // A do-while, so that zero still yields "0"; digits come least significant first and are
  // prepended.
  do {
    const int d = static_cast<int>(v % base);
    char c = static_cast<char>(d < 10 ? '0' + d : 'a' + d - 10);
    if (d >= 10 && (letterCase == 1 || (letterCase == 2 && rng.coin()))) c = c - 'a' + 'A';
    out.insert(out.begin(), c);
    v /= base;
  } while (v != 0);
  return out;
}

// Single underscores between digits, now and then.
std::string sprinkleUnderscores(Random& rng, const std::string& digits) {
  // Fewer than two digits leave no gap for an underscore. Underscores go only before digits[i]
  // with i >= 1, so one never leads, trails or doubles; "1234" may become "1_23_4".
  if (digits.size() < 2 || !rng.percent(15)) return digits;
  std::string out(1, digits[0]);
  for (size_t i = 1; i < digits.size(); ++i) {
    if (rng.percent(30)) out += '_';
    out += digits[i];
  }
  return out;
}

void appendCodePoint(std::string& out, char32_t cp) {
  toml::appendUtf8(out, cp);
}

// The code points of a UTF-8 text that is known to be well formed.
std::vector<char32_t> codePoints(std::string_view s) {
  std::vector<char32_t> out;
  for (size_t i = 0; i < s.size();) {
    // An ASCII byte is its own code point; longer sequences are decoded with their length.
    char32_t cp = static_cast<unsigned char>(s[i]);
    int n = 1;
    if (cp >= 0x80) n = toml::decodeUtf8(s, i, cp);
    // A decoder that consumed nothing is stepped past by one byte, so the loop always advances.
    if (n == 0) n = 1;
    out.push_back(cp);
    i += n;
  }
  return out;
}

// One character of a basic string, escaped where it must be and now and
// then where it may be.
std::string basicChar(Random& rng, const Syntax& syntax, char32_t cp, bool multiline) {
  // Gates the \xHH and \e escapes, which only TOML 1.1.0 has.
  const bool v11 = syntax.version == toml::Version::V1_1_0;
  auto unicodeEscape = [&](char32_t c) {
    if (v11 && c <= 0xFF && rng.percent(30)) return "\\x" + hex(c, 2, rng.coin());
    if (c <= 0xFFFF && rng.percent(70)) return "\\u" + hex(c, 4, rng.coin());
    return "\\U" + hex(c, 8, rng.coin());
  };
  switch (cp) {
    case '"':
      return rng.percent(80) ? "\\\"" : unicodeEscape(cp);
    case '\\':
      return rng.percent(80) ? "\\\\" : unicodeEscape(cp);
    case '\t':
      // A raw tab is allowed inside basic strings, unlike the other control characters.
      if (rng.percent(40)) return "\t";
      return rng.percent(60) ? "\\t" : unicodeEscape(cp);
    case '\n':
      // A raw newline may stand only in a multi-line string; a single-line one must escape it.
      if (multiline && rng.percent(50)) return "\n";
      return rng.percent(60) ? "\\n" : unicodeEscape(cp);
    case '\b':
      return rng.percent(60) ? "\\b" : unicodeEscape(cp);
    case '\f':
      return rng.percent(60) ? "\\f" : unicodeEscape(cp);
    case '\r':
      return rng.percent(60) ? "\\r" : unicodeEscape(cp);
    case 0x1B:
      if (v11 && rng.percent(50)) return "\\e";
      return unicodeEscape(cp);
    default:
      break;
  }
  // Control characters without a short escape must take a numeric one; 4% of ordinary characters
  // are escaped as well, which must read back the same.
  if (cp < 0x20 || cp == 0x7F || rng.percent(4)) return unicodeEscape(cp);
  std::string out;
  appendCodePoint(out, cp);
  return out;
}

std::string basicString(Random& rng, const Syntax& syntax, std::string_view s) {
  std::string out = "\"";
  for (char32_t cp : codePoints(s)) out += basicChar(rng, syntax, cp, false);
  return out + "\"";
}

// """...""": quotes may stand raw, but never three in a row; a line-ending
// backslash may break the text where no whitespace follows.
std::string multilineBasicString(Random& rng, const Syntax& syntax, std::string_view s) {
  std::string out = "\"\"\"";
  const std::vector<char32_t> cps = codePoints(s);
  // A newline right after the delimiter is dropped: one may always stand
  // there, and must when the text itself starts with a raw newline.
  if (rng.percent(40)) out += '\n';
  // Raw quotes stay at two in a row at most, since three would close the string early.
  int quotes = 0;  // raw quotes just written
  for (size_t i = 0; i < cps.size(); ++i) {
    const char32_t cp = cps[i];
    std::string piece;
    if (cp == '"' && quotes < 2 && rng.percent(70)) {
      piece = "\"";
    } else {
      piece = basicChar(rng, syntax, cp, true);
      // out still holding only the three delimiter quotes means this newline would come first, and
      // a reader trims a newline right after the delimiter, so it is escaped; after the optional
      // newline written above, a raw one may stay.
      if (piece == "\n" && out.size() == 3) piece = "\\n";  // would be trimmed
    }
    // Any other piece, including an escaped quote, resets the run of raw quotes.
    quotes = piece == "\"" ? quotes + 1 : 0;
    out += piece;
    // A line-ending backslash drops the newline and the whitespace after it,
    // so what follows must not begin with whitespace.
    const bool nextIsSpace = i + 1 < cps.size() && (cps[i + 1] == ' ' || cps[i + 1] == '\t' ||
                                                    cps[i + 1] == '\n' || cps[i + 1] == '\r');
    // Never straight after a raw quote. The variant with two spaces before the newline and the
    // four-space indent after it are both swallowed by the line-ending backslash, so the value is
    // unchanged.
    if (!nextIsSpace && quotes == 0 && rng.percent(8)) {
      out += rng.coin() ? "\\\n" : "\\  \n";
      if (rng.coin()) out += "    ";
      quotes = 0;
    }
  }
  // Up to two quotes may stand right before the closing delimiter.
  return out + "\"\"\"";
}

// Literal strings have no escapes, so the text must be writable as it stands: any apostrophe rules
// out the single-line form, three in a row rule out the multi-line one, and controls other than
// tab fail, except newline in the multi-line form. "a''b" fits only multi-line, and a carriage
// return fits neither.
bool literalFits(std::string_view s, bool multiline) {
  int apostrophes = 0;
  for (unsigned char c : s) {
    apostrophes = c == '\'' ? apostrophes + 1 : 0;
    if (c == '\'' && (!multiline || apostrophes >= 3)) return false;
    if (c == '\n' && multiline) continue;
    if (c != '\t' && isControl(c)) return false;
  }
  return true;
}

std::string literalString(Random& rng, std::string_view s, bool multiline) {
  // Callers check literalFits first, since no character can be escaped here.
  if (!multiline) return "'" + std::string(s) + "'";
  std::string out = "'''";
  if (!s.empty() && s[0] == '\n') {
    out += '\n';  // trimmed, so that the text's own newline stays
  } else if (rng.percent(40)) {
    out += '\n';
  }
  return out + std::string(s) + "'''";
}

// Zero and small values, the bounds of 8-, 16- and 32-bit integers, 2^53 and its neighbours where
// 64-bit floats stop holding every integer, and the 64-bit limits.
const int64_t kIntegerEdges[] = {0,
                                 1,
                                 -1,
                                 7,
                                 42,
                                 100,
                                 255,
                                 256,
                                 1000,
                                 65535,
                                 2147483647,
                                 -2147483648,
                                 4294967296,
                                 9007199254740991,
                                 9007199254740992,
                                 9007199254740993,
                                 -9007199254740992,
                                 std::numeric_limits<int64_t>::max(),
                                 std::numeric_limits<int64_t>::max() - 1,
                                 std::numeric_limits<int64_t>::min(),
                                 std::numeric_limits<int64_t>::min() + 1};

// Floats by the text that gives them: the shortest form of the edges, and a
// few longer ones that must round exactly.
const char* const kFloatEdges[] = {
    "0.0",
    "-0.0",
    "1.0",
    "-1.0",
    "0.5",
    "0.1",
    "1000.0",
    "1e6",
    "3.14159",
    "-2.5e-7",
    "6.626e-34",
    "5e-324",
    "2.2250738585072009e-308",
    "2.2250738585072014e-308",
    "1.7976931348623157e308",
    "-1.7976931348623157e308",
    "9007199254740992.0",
    "1e21",
    "1e22",
    "1e23",
    "1e-7",
    "0.30000000000000004",
    "123456789.125",
    "9007199254740993.0",
    "0.1000000000000000055511151231257827",
    "1.00000000000000011102230246251565404236316680908203125",
    "2.2250738585072011e-308",
    "1.7976931348623158e308",
};

// The sign is taken off and put back after reading, so "-0.0" yields negative zero; text that
// fails to parse leaves 0.
double parseDouble(std::string_view text) {
  double v = 0;
  std::string_view s = text;
  const bool negative = !s.empty() && s[0] == '-';
  if (negative) s.remove_prefix(1);
  std::from_chars(s.data(), s.data() + s.size(), v);
  return negative ? -v : v;
}

// Writes a finite non-negative float whose shortest digits are digits
// (without point) and whose first digit has the decimal exponent exp.
std::string floatText(Random& rng, const std::string& digits, int exp) {
  std::string intPart, frac;
  int expOut = 0;
  // An exponent is forced for first-digit exponents above 20 or below -12, which keeps plain forms
  // to a few dozen digits.
  bool exponent = rng.percent(45) || exp > 20 || exp < -12;
  if (!exponent) {
    if (exp >= 0) {
      // The integer part takes exp + 1 digits, padded with zeros when digits is shorter: digits
      // "5" with exp 3 gives "5000.0", and digits "125" with exp -3 gives "0.00125".
      intPart = digits.substr(0, std::min<size_t>(digits.size(), exp + 1));
      intPart.append(exp + 1 - intPart.size(), '0');
      frac = digits.size() > static_cast<size_t>(exp + 1) ? digits.substr(exp + 1) : "";
    } else {
      intPart = "0";
      frac = std::string(-exp - 1, '0') + digits;
    }
    if (frac.empty()) frac = "0";
  } else {
    // The point after k digits.
    const size_t k = 1 + rng.below(std::min<size_t>(digits.size(), 3));
    intPart = digits.substr(0, k);
    frac = digits.substr(k);
    expOut = exp - static_cast<int>(k - 1);
    // Otherwise a fraction-less form such as 1e2 stays, which TOML allows when an exponent
    // follows.
    if (frac.empty() && rng.percent(30)) frac = "0";
  }
  // Trailing zeros in the fraction leave the value unchanged.
  if (!frac.empty() && rng.percent(10)) frac.append(1 + rng.below(3), '0');
  std::string out = sprinkleUnderscores(rng, intPart);
  if (!frac.empty()) out += "." + sprinkleUnderscores(rng, frac);
  if (exponent) {
    out += rng.percent(70) ? 'e' : 'E';
    if (expOut < 0) {
      out += '-';
    } else if (rng.percent(30)) {
      out += '+';
    }
    std::string e = std::to_string(expOut < 0 ? -expOut : expOut);
    // Leading zeros are allowed in the exponent part, unlike in the integer part.
    if (rng.percent(10)) e.insert(0, 1 + rng.below(2), '0');
    out += sprinkleUnderscores(rng, e);
  }
  return out;
}

std::string zeroText(Random& rng) {
  // Each form reads as zero; "0.0" is listed twice to be picked more often, and the caller adds
  // the sign.
  static const char* const kForms[] = {"0.0", "0.0", "0.00", "0e0", "0.0e5", "0E-2", "0e+00"};
  return rng.pick(kForms);
}

}  // namespace

// The empty name is not bare; it must be written quoted, as "" or ''.
bool IsBareKey(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name)
    if (!isBareKeyChar(c)) return false;
  return true;
}

// Half the time an edge value, a quarter a small one, a quarter one of random bit width.
int64_t IntegerValue(Random& rng, const Syntax& syntax) {
  int64_t v;
  switch (rng.below(4)) {
    case 0:
    case 1:
      v = rng.pick(kIntegerEdges);
      break;
    case 2:
      v = rng.between(-1000, 1000);
      break;
    default: {
      // Any width, so that every magnitude turns up.
      const int bits = 1 + static_cast<int>(rng.below(63));
      // Shifting keeps the top bits bits, a value below 2^bits; with bits at most 63 it fits in
      // int64_t, so negating it cannot overflow.
      v = static_cast<int64_t>(rng.next() >> (64 - bits));
      if (rng.coin()) v = -v;
      break;
    }
  }
  // Under intAsFloat, larger magnitudes are folded by remainder into ±(2^53 - 1) so a decoder that
  // holds integers as doubles reads them exactly; the sign is kept, so 2^53 becomes 1.
  if (syntax.intAsFloat && (v > kSafeInteger || v < -kSafeInteger)) v %= kSafeInteger;
  return v;
}

double FloatValue(Random& rng) {
  switch (rng.below(6)) {
    case 0:
    case 1:
      return parseDouble(rng.pick(kFloatEdges));
    case 2: {
      static const double kSpecial[] = {std::numeric_limits<double>::infinity(),
                                        -std::numeric_limits<double>::infinity(),
                                        std::numeric_limits<double>::quiet_NaN()};
      return rng.pick(kSpecial);
    }
    case 3:
      return static_cast<double>(rng.between(-1000000, 1000000));  // integral
    case 4: {
      // A few digits at some scale, read from text: the reading is exact
      // everywhere, a computed power of ten is not.
      const int64_t mantissa = rng.between(-99999, 99999);
      return parseDouble(std::to_string(mantissa) + "e" + std::to_string(rng.between(-12, 12)));
    }
    // A random bit pattern covers subnormals and every exponent; non-finite patterns are redrawn,
    // since infinities and NaN come only from the case above.
    default: {
      double d;
      do {
        const uint64_t bits = rng.next();
        static_assert(sizeof d == sizeof bits);
        __builtin_memcpy(&d, &bits, sizeof d);
      } while (!std::isfinite(d));
      return d;
    }
  }
}

// Builds a string of one to six pieces, or the empty one 8% of the time. The word list holds texts
// that look like other TOML tokens (a date, nan, a hex integer, true, a table header, a comment
// sign), and the pieces bring in every C0 control character including NUL, lone carriage returns
// and CRLF pairs, so the writers must escape or reject them.
std::string StringValue(Random& rng) {
  static const char* const kWords[] = {"a",    "hello", "TOML",    "key", "x1", "1979-05-27", "nan",
                                       "0x1F", "true",  "[table]", "#",   "=",  " "};
  static const char32_t kNonAscii[] = {0xE9,   0xDF,   0xFC,   0x4E2D, 0x1F600,  0xA0,
                                       0x2028, 0xFEFF, 0xFFFD, 0xFFFF, 0x10FFFF, 0x80,
                                       0x85,   0x3000, 0x7FF,  0x800,  0xD7FF,   0xE000};
  static const char kPunctuation[] = {'"', '\'', '\\', '#', '=', '[', ']', '{', '}', ',', '.', '$'};
  if (rng.percent(8)) return "";
  std::string out;
  const size_t pieces = 1 + rng.below(6);
  for (size_t i = 0; i < pieces; ++i) {
    switch (rng.below(8)) {
      case 0:
      case 1:
        out += rng.pick(kWords);
        break;
      case 2:
        out += rng.percent(70) ? " " : "\t";
        break;
      case 3:
        out += rng.pick(kPunctuation);
        break;
      case 4:
        appendCodePoint(out, rng.pick(kNonAscii));
        break;
      case 5: {
        // Every control character turns up; the usual ones more often.
        static const char kCommon[] = {'\n', '\r', '\t', '\b', '\f', '\x1B', '\0', '\x7F'};
        out += rng.coin() ? rng.pick(kCommon) : static_cast<char>(rng.below(0x20));
        break;
      }
      case 6:
        out += rng.percent(80) ? "\n" : "\r\n";
        break;
      default:
        out += static_cast<char>('a' + rng.below(26));
        break;
    }
  }
  return out;
}

// Kinds are drawn with weights 40, 25, 20 and 15 in the order of DatetimeKind's values. Days stay
// within the month, with February's length following the Gregorian leap-year rule, and 40% of them
// fall on the first or last day. Hours, minutes and seconds land on 0 or their top value 30% of
// the time; seconds never reach 60.
toml::Datetime DatetimeValue(Random& rng) {
  static const int kYears[] = {0,    1,    999,  1000, 1899, 1900, 1969, 1970,
                               1979, 1999, 2000, 2023, 2024, 2038, 2100, 9999};
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  toml::Datetime dt;
  const size_t kind = rng.weighted({40, 25, 20, 15});
  dt.kind = static_cast<toml::DatetimeKind>(kind);
  if (dt.kind != toml::DatetimeKind::LocalTime) {
    dt.year = rng.percent(60) ? rng.pick(kYears) : static_cast<int>(rng.below(10000));
    dt.month = 1 + static_cast<int>(rng.below(12));
    const bool leap = dt.year % 4 == 0 && (dt.year % 100 != 0 || dt.year % 400 == 0);
    const int days = dt.month == 2 && leap ? 29 : kDays[dt.month - 1];
    dt.day = rng.percent(40) ? (rng.coin() ? days : 1) : 1 + static_cast<int>(rng.below(days));
  } else {
    // A local time carries no date; its year is set to 0, and its month and day keep whatever
    // toml::Datetime gives them.
    dt.year = 0;
  }
  if (dt.kind != toml::DatetimeKind::LocalDate) {
    auto edge = [&](int top) {
      return rng.percent(30) ? (rng.coin() ? top : 0) : static_cast<int>(rng.below(top + 1));
    };
    dt.hour = edge(23);
    dt.minute = edge(59);
    dt.second = edge(59);
    if (rng.coin()) {
      static const int kScale[] = {100000000, 10000000, 1000000, 100000, 10000, 1000, 100, 10, 1};
      const int digits = 1 + static_cast<int>(rng.below(9));
      // A fraction of 1 to 9 digits of precision, cut to a multiple of its scale: with 3 digits,
      // 123456789 becomes 123000000. A result of zero becomes the smallest nonzero value at that
      // precision, so a fraction, once chosen, is never zero.
      dt.nanosecond =
          static_cast<int>(rng.below(1000000000)) / kScale[digits - 1] * kScale[digits - 1];
      if (dt.nanosecond == 0) dt.nanosecond = kScale[digits - 1];
    }
  }
  if (dt.kind == toml::DatetimeKind::Offset) {
    if (rng.percent(40)) {
      dt.offsetZ = true;
    } else {
      // Offsets stay within ±23:59, the range the two-digit hour and minute fields can write.
      static const int kOffsets[] = {0, 0, 60, -60, 330, -420, 840, 23 * 60 + 59, -(23 * 60 + 59)};
      dt.offsetMinutes = rng.percent(70)
                             ? rng.pick(kOffsets)
                             : static_cast<int>(rng.between(-(23 * 60 + 59), 23 * 60 + 59));
    }
  }
  return dt;
}

std::string KeyName(Random& rng) {
  static const char* const kBare[] = {
      "a",   "b",   "c",    "key",   "name",  "x1",         "_",    "-",   "0",  "123",  "true",
      "inf", "nan", "type", "value", "A-B_c", "1979-05-27", "0x1F", "1e5", "-1", "site", "ZZ"};
  static const char* const kQuoted[] = {"",
                                        " ",
                                        "a b",
                                        "a.b",
                                        ".",
                                        "\xC3\xA9",
                                        "\xF0\x9F\x98\x80",
                                        "a\"b",
                                        "a'b",
                                        "a\\b",
                                        "\t",
                                        "\x01",
                                        "\x7F",
                                        "#",
                                        "=",
                                        "[x]",
                                        ",",
                                        "{",
                                        "\n",
                                        "key with spaces",
                                        "1.2",
                                        "\xE2\x80\xA8"};
  // A roll under 3 gives a long random name, under 25 a name from the quoted list, under 75 a bare
  // one (many of them looking like numbers, dates or keywords), and otherwise one to six random
  // letters.
  const unsigned roll = static_cast<unsigned>(rng.below(100));
  if (roll < 3) {
    // 101 to 200 lowercase letters; the 'k' fill is overwritten character by character.
    std::string long_(101 + rng.below(100), 'k');
    for (char& c : long_) c = static_cast<char>('a' + rng.below(26));
    return long_;
  }
  if (roll < 25) return rng.pick(kQuoted);
  if (roll < 75) return rng.pick(kBare);
  std::string word;
  const size_t n = 1 + rng.below(6);
  for (size_t i = 0; i < n; ++i) word += static_cast<char>('a' + rng.below(26));
  return word;
}

Literal IntegerLiteral(Random& rng, const Syntax& syntax) {
  const int64_t v = IntegerValue(rng, syntax);
  Literal lit{"", toml::Value::integer(v)};
  // Zero may carry either sign, and both forms read as 0.
  if (v == 0 && rng.percent(30)) {
    lit.text = rng.coin() ? "+0" : "-0";
    return lit;
  }
  // Only non-negative values go to hex, octal or binary, since TOML allows no sign on those forms.
  if (v >= 0 && rng.percent(25)) {
    static const int kBases[] = {16, 8, 2};
    const int base = rng.pick(kBases);
    std::string digits = digitsOf(rng, static_cast<uint64_t>(v), base);
    // Leading zeros are allowed after the 0x, 0o and 0b prefixes, as in 0x00ff, though not in
    // decimal.
    if (rng.percent(20)) digits.insert(0, 1 + rng.below(3), '0');
    lit.text = std::string(base == 16  ? "0x"
                           : base == 8 ? "0o"
                                       : "0b") +
               sprinkleUnderscores(rng, digits);
    return lit;
  }
  // The magnitude is taken in unsigned arithmetic, so INT64_MIN gives 2^63 without signed
  // overflow.
  const uint64_t magnitude = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
  lit.text = v < 0 ? "-" : rng.percent(10) ? "+" : "";
  lit.text += sprinkleUnderscores(rng, digitsOf(rng, magnitude, 10));
  return lit;
}

Literal FloatLiteral(Random& rng) {
  Literal lit;
  // The edge texts as written, with the value read from that very text, so long forms must round
  // to the same double.
  if (rng.percent(8)) {
    // The edges that are not written in shortest form, as they stand.
    const char* text = rng.pick(kFloatEdges);
    lit.text = text;
    lit.value = toml::Value::floating(parseDouble(text));
    return lit;
  }
  const double v = FloatValue(rng);
  lit.value = toml::Value::floating(v);
  if (std::isnan(v)) {
    static const char* const kNan[] = {"nan", "+nan", "-nan"};
    // NaN may be written with any sign; the value is NaN whatever the sign of the text.
    lit.text = rng.pick(kNan);
    return lit;
  }
  // signbit makes negative zero come out as "-0.0" and the like, so its sign survives.
  const std::string sign = std::signbit(v) ? "-" : rng.percent(10) ? "+" : "";
  if (std::isinf(v)) {
    lit.text = sign + "inf";
    return lit;
  }
  if (v == 0) {
    lit.text = sign + zeroText(rng);
    return lit;
  }
  // The shortest digits that read back as v, from the scientific form.
  char buf[64];
  // Scientific to_chars without a precision gives the shortest digits that read back as v: 1000.0
  // gives "1e+03" (digits "1", exp 3), and 0.125 gives "1.25e-01" (digits "125", exp -1).
  const auto res =
      std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::scientific);
  const std::string sci(buf, res.ptr);
  const size_t e = sci.find('e');
  // e > 2 means a point and fraction digits follow the first digit; stoi below accepts the
  // exponent's sign and leading zeros.
  std::string digits = sci.substr(0, 1) + (e > 2 ? sci.substr(2, e - 2) : "");
  const int exp = std::stoi(sci.substr(e + 1));
  lit.text = sign + floatText(rng, digits, exp);
  return lit;
}

Literal BooleanLiteral(Random& rng) {
  const bool b = rng.coin();
  return {b ? "true" : "false", toml::Value::boolean(b)};
}

Literal DatetimeLiteral(Random& rng, const Syntax& syntax) {
  toml::Datetime dt = DatetimeValue(rng);
  char buf[64];
  std::string text;
  if (dt.kind != toml::DatetimeKind::LocalTime) {
    // Four-digit year, so year 0 is written 0000.
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", dt.year, dt.month, dt.day);
    text = buf;
  }
  if (dt.kind == toml::DatetimeKind::Offset || dt.kind == toml::DatetimeKind::LocalDatetime) {
    const unsigned sep = static_cast<unsigned>(rng.below(10));
    // "T" 70% of the time, "t" 10% and a space 20%, each allowed between date and time.
    text += sep < 7 ? "T" : sep < 8 ? "t" : " ";
  }
  if (dt.kind != toml::DatetimeKind::LocalDate) {
    std::snprintf(buf, sizeof buf, "%02d:%02d", dt.hour, dt.minute);
    text += buf;
    // TOML 1.1.0 lets the seconds go when they are zero.
    if (syntax.version == toml::Version::V1_1_0 && dt.nanosecond == 0 && rng.percent(15)) {
      // The text omits the seconds, so the value must say 0 for them; the form is used only
      // without a fraction, which needs seconds to follow.
      dt.second = 0;
    } else {
      std::snprintf(buf, sizeof buf, ":%02d", dt.second);
      text += buf;
      if (dt.nanosecond != 0) {
        // Nine digits, so 123000000 nanoseconds gives "123000000" before trimming.
        std::snprintf(buf, sizeof buf, "%09d", dt.nanosecond);
        std::string frac = buf;
        // As few digits as hold the value, sometimes with zeros after them.
        if (rng.percent(5)) {
          frac += std::to_string(rng.below(1000));  // beyond nanoseconds: cut off, not rounded
        } else {
          while (frac.size() > 1 && frac.back() == '0' && !rng.percent(10)) frac.pop_back();
        }
        text += "." + frac;
      }
    }
  }
  if (dt.kind == toml::DatetimeKind::Offset) {
    if (dt.offsetZ) {
      text += rng.percent(80) ? "Z" : "z";
    } else {
      const int m = dt.offsetMinutes < 0 ? -dt.offsetMinutes : dt.offsetMinutes;
      // Zero may be written with either sign.
      const char sign = dt.offsetMinutes < 0 || (m == 0 && rng.coin()) ? '-' : '+';
      // m / 60 hours and m % 60 minutes: -420 gives "-07:00", and 840 gives "+14:00".
      std::snprintf(buf, sizeof buf, "%c%02d:%02d", sign, m / 60, m % 60);
      text += buf;
    }
  }
  return {text, toml::Value::datetime(dt)};
}

Literal StringLiteral(Random& rng, const Syntax& syntax, bool multiline) {
  std::string s = StringValue(rng);
  std::string text;
  // Form 0 is a basic string, 1 a single-line literal, 2 a multi-line basic and 3 a multi-line
  // literal; forms 2 and 3 are drawn only when the caller allows multi-line strings.
  const unsigned form = static_cast<unsigned>(rng.below(multiline ? 4 : 2));
  if (form == 1 && literalFits(s, false)) {
    text = literalString(rng, s, false);
  } else if (form == 3 && literalFits(s, true)) {
    text = literalString(rng, s, true);
  } else if (form >= 2) {
    text = multilineBasicString(rng, syntax, s);
  } else {
    text = basicString(rng, syntax, s);
  }
  return {text, toml::Value::string(std::move(s))};
}

std::string KeyText(Random& rng, const Syntax& syntax, std::string_view name) {
  // A bare-capable name is still quoted 15% of the time, which names the same key. A name that
  // cannot be bare, the empty one included, takes a literal string when it fits, otherwise an
  // escaped basic string.
  if (IsBareKey(name) && rng.percent(85)) return std::string(name);
  if (literalFits(name, false) && rng.percent(30)) return literalString(rng, name, false);
  return basicString(rng, syntax, name);
}

}  // namespace probekit::search
