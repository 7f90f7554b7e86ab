/*
 * Turns one bare TOML token into a boolean, integer, float or date-time, reporting failures as
 * "invalid <kind> "<token>": <reason>" with no position. parseScalar picks the kind from the
 * token's shape and hands it to parseDatetime, parseFloat or parseInteger. Those share small
 * helpers: checkDigits validates digits and underscore placement before any conversion, and
 * fixedDigits reads the fixed-width fields of dates and times. Integers accumulate with an
 * overflow guard and can fall back to DecimalText for exact decimal text. Floats are converted by
 * std::from_chars once underscores are stripped.
 */
#include "probekit/toml/scalars.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace probekit::toml {

namespace {

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// Accepts hexadecimal letters in either case, then rejects any digit not below base; for example
// '9' in base 8 gives -1 and 'F' in base 16 gives 15.
int digitValue(char c, int base) {
  int d;
  if (c >= '0' && c <= '9') {
    d = c - '0';
  } else if (c >= 'a' && c <= 'f') {
    d = c - 'a' + 10;
  } else if (c >= 'A' && c <= 'F') {
    d = c - 'A' + 10;
  } else {
    return -1;
  }
  return d < base ? d : -1;
}

std::string quoted(std::string_view token) {
  return "\"" + std::string(token) + "\"";
}

// Produces messages such as: invalid integer "0x": digits expected.
Error bad(const char* what, std::string_view token, const std::string& why) {
  return Error(std::string("invalid ") + what + " " + quoted(token) + ": " + why);
}

// Checks digits of a base with single underscores between digits; there
// must be at least one digit.
Error checkDigits(std::string_view digits, int base, const char* what, std::string_view token) {
  if (digits.empty()) return bad(what, token, "digits expected");
  for (size_t i = 0; i < digits.size(); i++) {
    const char c = digits[i];
    if (c == '_') {
      // An underscore may not come first or last and may not touch another underscore, so "1__0"
      // fails at index 1 and "_1" fails at index 0.
      if (i == 0 || i + 1 == digits.size() || digits[i + 1] == '_' || digits[i - 1] == '_')
        return bad(what, token, "an underscore must stand between two digits");
      continue;
    }
    if (digitValue(c, base) < 0)
      return bad(what, token, std::string("unexpected character '") + c + "'");
  }
  return Error();
}

// Parses exactly n decimal digits at s[pos].
bool fixedDigits(std::string_view s, size_t pos, size_t n, int& out) {
  // The length check comes first, so the loop never reads past the end of s.
  if (s.size() < pos + n) return false;
  out = 0;
  for (size_t i = pos; i < pos + n; i++) {
    if (!isDigit(s[i])) return false;
    out = out * 10 + (s[i] - '0');
  }
  return true;
}

bool isLeapYear(int y) {
  return y % 4 == 0 && (y % 100 != 0 || y % 400 == 0);
}

int daysInMonth(int y, int m) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Needs m in 1..12 because it indexes kDays; parseDatetime checks the month before calling. 1900
  // gives 28 for February (divisible by 100, not 400) and 2000 gives 29.
  return m == 2 && isLeapYear(y) ? 29 : kDays[m - 1];
}

// HH:MM[:SS[.fraction]] at s[pos]; pos is left behind the time.
Error parseTime(std::string_view s, size_t& pos, Version version, Datetime& dt,
                std::string_view token) {
  // fixedDigits checks the length for the hour, but s[pos + 2] is indexed directly, so its size
  // test must come before the ':' comparison.
  if (!fixedDigits(s, pos, 2, dt.hour) || s.size() <= pos + 2 || s[pos + 2] != ':' ||
      !fixedDigits(s, pos + 3, 2, dt.minute))
    return bad("date-time", token, "a time must be written HH:MM:SS");
  // Puts the cursor right behind HH:MM.
  pos += 5;
  if (pos < s.size() && s[pos] == ':') {
    if (!fixedDigits(s, pos + 1, 2, dt.second))
      return bad("date-time", token, "seconds must have two digits");
    pos += 3;
    if (pos < s.size() && s[pos] == '.') {
      pos++;
      const size_t start = pos;
      // The first fraction digit is worth 10^8 nanoseconds. Each later digit is worth a tenth of
      // the one before, so ".5" gives 500000000. From the tenth digit on, scale has fallen to 0
      // and adds nothing: ".1234567891" gives 123456789.
      int scale = 100000000;
      while (pos < s.size() && isDigit(s[pos])) {
        // Digits beyond nanoseconds are cut off, not rounded.
        dt.nanosecond += (s[pos] - '0') * scale;
        scale /= 10;
        pos++;
      }
      if (pos == start) return bad("date-time", token, "a fraction of a second needs digits");
    }
  } else if (version == Version::V1_0_0) {
    return bad("date-time", token, "seconds are required in TOML 1.0.0");
  }
  // The ranges are checked only after parsing, because fixedDigits accepts any two digits from 00
  // to 99.
  if (dt.hour > 23) return bad("date-time", token, "hour out of range");
  if (dt.minute > 59) return bad("date-time", token, "minute out of range");
  // 60 is the leap second of RFC 3339.
  if (dt.second > 60) return bad("date-time", token, "second out of range");
  return Error();
}

}  // namespace

// Checks shape only, so a token such as "1234-x" is sent to parseDatetime and fails there. A bare
// number like "1234" has no '-' at index 4 and is left to the number parsers.
bool looksLikeDatetime(std::string_view t) {
  int ignored;
  return (fixedDigits(t, 0, 4, ignored) && t.size() > 4 && t[4] == '-') ||
         (fixedDigits(t, 0, 2, ignored) && t.size() > 2 && t[2] == ':');
}

// Does long multiplication on a little-endian vector of decimal digits: each input digit
// multiplies the number so far by base and adds itself as the first carry. For "ff" in base 16,
// the first 'f' gives [5,1]. The second gives 5*16+15=95, so d=5 carry 9; then 1*16+9=25, so d=5
// carry 2; pushing 2 yields [5,5,2], read back as "255".
std::string DecimalText(std::string_view digits, int base, bool negative) {
  std::vector<int> decimal;  // least significant digit first
  for (char c : digits) {
    if (c == '_') continue;
    int carry = digitValue(c, base);
    // Any digit outside the base makes the whole result empty, which is how callers tell bad input
    // apart.
    if (carry < 0) return "";
    for (int& d : decimal) {
      const int v = d * base + carry;
      d = v % 10;
      carry = v / 10;
    }
    for (; carry > 0; carry /= 10) decimal.push_back(carry % 10);
  }
  std::string out = negative ? "-" : "";
  // A value of zero returns "0" without the sign, so "000" with negative set never gives "-0".
  if (decimal.empty()) return "0";
  for (auto it = decimal.rbegin(); it != decimal.rend(); ++it) out += static_cast<char>('0' + *it);
  return out;
}

Error parseInteger(std::string_view token, int64_t& out, std::string* wide) {
  // parseScalar decides between a normal and a wide integer by whether wide is empty, so it must
  // start empty.
  if (wide) wide->clear();
  std::string_view s = token;
  bool negative = false, sign = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    sign = true;
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  int base = 10;
  if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'o' || s[1] == 'b')) {
    // Only a decimal integer may carry a sign, so "-0x1" is rejected while "-1" is accepted.
    if (sign) return bad("integer", token, "a hexadecimal, octal or binary integer has no sign");
    base = s[1] == 'x' ? 16 : s[1] == 'o' ? 8 : 2;
    s.remove_prefix(2);
  }
  // This also catches a bare prefix such as "0x", which leaves no digits.
  if (Error e = checkDigits(s, base, "integer", token)) return e;
  // Leading zeros are banned only in decimal: "0" passes, while "01" and "0_1" fail. "0x01" is
  // allowed.
  if (base == 10 && s.size() > 1 && s[0] == '0')
    return bad("integer", token, "leading zeros are not allowed");
  // Accumulate the magnitude; -2^63 is the one value whose magnitude exceeds
  // the positive range.
  const uint64_t limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
  // Magnitude is kept unsigned so that 2^63, the magnitude of the most negative value, still fits.
  uint64_t magnitude = 0;
  for (char c : s) {
    if (c == '_') continue;
    const uint64_t d = digitValue(c, base);
    // This is the same test as magnitude*base+d > limit, done without overflowing. For a positive
    // decimal with magnitude 922337203685477580, d=7 gives (limit-7)/10 = 922337203685477580,
    // which passes and yields 2^63-1. d=8 gives 922337203685477579, which is too large.
    if (magnitude > (limit - d) / base) {
      if (!wide) return bad("integer", token, std::string(kIntegerOutOfRange));
      *wide = DecimalText(s, base, negative);
      out = 0;
      return Error();
    }
    magnitude = magnitude * base + d;
  }
  // Unsigned negation wraps modulo 2^64, so a magnitude of 2^63 converts to -2^63 without ever
  // needing a positive int64_t that large.
  out = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
  return Error();
}

Error parseFloat(std::string_view token, double& out) {
  std::string_view s = token;
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  // Only the exact words inf and nan count, after an optional sign; "Inf" falls through to the
  // digit checks and fails.
  if (s == "inf" || s == "nan") {
    const double v = s == "inf" ? std::numeric_limits<double>::infinity()
                                : std::numeric_limits<double>::quiet_NaN();
    out = negative ? -v : v;
    return Error();
  }
  // checkDigits requires at least one digit in the integer part, so ".5" fails with "digits
  // expected".
  const size_t intEnd = s.find_first_of(".eE");
  const std::string_view intPart = s.substr(0, intEnd);
  if (Error e = checkDigits(intPart, 10, "float", token)) return e;
  if (intPart.size() > 1 && intPart[0] == '0')
    return bad("float", token, "leading zeros are not allowed");
  std::string_view rest = intEnd == std::string_view::npos ? "" : s.substr(intEnd);
  std::string_view frac, exp;
  if (!rest.empty() && rest[0] == '.') {
    const size_t fracEnd = rest.find_first_of("eE");
    // frac runs from after the dot up to the exponent letter. Its checkDigits call rejects an
    // empty fraction, so "1." and "1.e5" fail.
    frac = rest.substr(1, fracEnd == std::string_view::npos ? fracEnd : fracEnd - 1);
    if (Error e = checkDigits(frac, 10, "float", token)) return e;
    rest = fracEnd == std::string_view::npos ? "" : rest.substr(fracEnd);
  }
  bool negativeExp = false;
  // At this point rest can only begin with 'e' or 'E', since a fraction has already been consumed.
  if (!rest.empty()) {  // an exponent
    exp = rest.substr(1);
    if (!exp.empty() && (exp[0] == '+' || exp[0] == '-')) {
      negativeExp = exp[0] == '-';
      exp.remove_prefix(1);
    }
    if (Error e = checkDigits(exp, 10, "float", token)) return e;
  } else if (frac.empty()) {
    // A token with neither a fraction nor an exponent, such as "12", is not a float here.
    return bad("float", token, "a fraction or an exponent is required");
  }

  // from_chars accepts neither underscores nor a leading '+', which is why s (sign removed) is
  // copied without underscores.
  std::string clean;
  for (char c : s)
    if (c != '_') clean += c;
  double v = 0;
  const auto [end, ec] = std::from_chars(clean.data(), clean.data() + clean.size(), v);
  // result_out_of_range covers both overflow and underflow, so the decimal exponent decides
  // between them.
  if (ec == std::errc::result_out_of_range) {
    // Too large is an error; too small rounds to zero. Estimate the decimal
    // exponent of the leading digit to tell the two apart.
    long e10 = 0;
    // Accumulation stops growing once e10 reaches 100000, which keeps huge exponents from
    // overflowing long.
    for (char c : exp) {
      if (c != '_' && e10 < 100000) e10 = e10 * 10 + (c - '0');
    }
    if (negativeExp) e10 = -e10;
    // With a nonzero integer digit, the digits from it onward raise the estimate. "1e400" gives
    // 400+1=401 > 0, an error. Otherwise the leading zeros of the fraction lower it: "0.0001e-400"
    // gives -400-3 = -403, which becomes 0.
    const size_t firstNonZero = intPart.find_first_not_of("0_");
    if (firstNonZero != std::string_view::npos) {
      e10 += static_cast<long>(intPart.size() - firstNonZero);
    } else {
      e10 -= static_cast<long>(frac.find_first_not_of("0_"));
    }
    if (e10 > 0) return bad("float", token, "out of the range of a 64-bit float");
    v = 0;
  } else if (ec != std::errc() || end != clean.data() + clean.size()) {
    return bad("float", token, "not a number");
  }
  // Using -fabs keeps the sign on an underflowed zero, so "-1e-400" gives -0.0.
  out = negative ? -std::fabs(v) : v;
  return Error();
}

Error parseDatetime(std::string_view token, Version version, Datetime& out) {
  Datetime dt;
  size_t pos = 0;
  // A '-' at index 4 means the token starts with a date; anything else is read as a local time.
  if (token.size() > 4 && token[4] == '-') {
    // fixedDigits at 5 already requires seven characters, but token[7] needs eight, hence the size
    // test before the index.
    if (!fixedDigits(token, 0, 4, dt.year) || !fixedDigits(token, 5, 2, dt.month) ||
        token.size() < 8 || token[7] != '-' || !fixedDigits(token, 8, 2, dt.day))
      return bad("date-time", token, "a date must be written YYYY-MM-DD");
    // Checked before daysInMonth, which indexes its table by month.
    if (dt.month < 1 || dt.month > 12) return bad("date-time", token, "month out of range");
    if (dt.day < 1 || dt.day > daysInMonth(dt.year, dt.month))
      return bad("date-time", token, "day out of range for the month");
    pos = 10;
    if (pos == token.size()) {
      dt.kind = DatetimeKind::LocalDate;
      out = dt;
      return Error();
    }
    // Upper- or lowercase T, or a single space (which scanToken lets into one token), separates
    // the date from the time.
    const char sep = token[pos];
    if (sep != 'T' && sep != 't' && sep != ' ')
      return bad("date-time", token, "expected 'T' or a space between date and time");
    pos++;
    if (Error e = parseTime(token, pos, version, dt, token)) return e;
    if (pos == token.size()) {
      dt.kind = DatetimeKind::LocalDatetime;
      out = dt;
      return Error();
    }
    // Any text after the time must be an offset.
    dt.kind = DatetimeKind::Offset;
    const char z = token[pos];
    if (z == 'Z' || z == 'z') {
      dt.offsetZ = true;
      pos++;
    } else if (z == '+' || z == '-') {
      int h, m;
      // The size test precedes token[pos + 3], since fixedDigits only guarantees the hour digits
      // exist.
      if (!fixedDigits(token, pos + 1, 2, h) || token.size() <= pos + 3 || token[pos + 3] != ':' ||
          !fixedDigits(token, pos + 4, 2, m))
        return bad("date-time", token, "an offset must be written +HH:MM or -HH:MM");
      if (h > 23 || m > 59) return bad("date-time", token, "offset out of range");
      // "-05:30" gives -(5*60+30) = -330 minutes.
      dt.offsetMinutes = (z == '-' ? -1 : 1) * (h * 60 + m);
      // Skips the sign, HH, ':' and MM.
      pos += 6;
    }
    // A character that is neither Z nor a sign leaves pos unchanged, so it is reported here.
    if (pos != token.size()) return bad("date-time", token, "unexpected text after the time");
    out = dt;
    return Error();
  }
  dt.kind = DatetimeKind::LocalTime;
  if (Error e = parseTime(token, pos, version, dt, token)) return e;
  if (pos != token.size()) return bad("date-time", token, "unexpected text after the time");
  out = dt;
  return Error();
}

// The order matters: a date like "1979-05-27" starts with a digit, so the date-time check must
// come before the number checks.
Error parseScalar(std::string_view token, Version version, Value& out, bool wideIntegers) {
  if (token == "true" || token == "false") {
    out = Value::boolean(token == "true");
    return Error();
  }
  if (looksLikeDatetime(token)) {
    Datetime dt;
    if (Error e = parseDatetime(token, version, dt)) return e;
    out = Value::datetime(dt);
    return Error();
  }
  std::string_view unsigned_ = token;
  if (!unsigned_.empty() && (unsigned_[0] == '+' || unsigned_[0] == '-'))
    unsigned_.remove_prefix(1);
  // After an optional sign a number must start with a digit, so "-", "abc" and "+true" are
  // rejected here.
  if (unsigned_.empty() || (!isDigit(unsigned_[0]) && unsigned_ != "inf" && unsigned_ != "nan"))
    return Error("invalid value " + quoted(token));
  // The prefix test stops hexadecimal digits 'e' and 'E', as in "0xdeadbeef", from sending the
  // token to the float parser.
  const bool prefixed = unsigned_.size() >= 2 && unsigned_[0] == '0' &&
                        (unsigned_[1] == 'x' || unsigned_[1] == 'o' || unsigned_[1] == 'b');
  if (!prefixed && (unsigned_ == "inf" || unsigned_ == "nan" ||
                    unsigned_.find_first_of(".eE") != std::string_view::npos)) {
    double f = 0;
    if (Error e = parseFloat(token, f)) return e;
    out = Value::floating(f);
    return Error();
  }
  int64_t i;
  std::string wide;
  if (Error e = parseInteger(token, i, wideIntegers ? &wide : nullptr)) return e;
  // wide is filled only when wideIntegers was asked for and the value did not fit in 64 bits.
  out = wide.empty() ? Value::integer(i) : Value::wideInteger(std::move(wide));
  return Error();
}

}  // namespace probekit::toml
