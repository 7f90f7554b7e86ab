/*
 * Reads a float text the way the judge does: an optional sign, then inf or infinity in any case,
 * or else digits with an optional fraction and exponent. That grammar is checked by hand before
 * std::from_chars converts the text, so nan forms, hex forms and trailing junk all fail. A result
 * too small to represent becomes zero; one too large fails.
 */
#include "probekit/judge/float_text.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <system_error>

namespace probekit {

namespace {

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

bool equalsFold(std::string_view s, std::string_view lower) {
  if (s.size() != lower.size()) return false;
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower[i]) return false;
  }
  return true;
}

}  // namespace

bool readFloat(std::string_view text, double& out) {
  std::string_view s = text;
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  if (equalsFold(s, "inf") || equalsFold(s, "infinity")) {
    out = negative ? -std::numeric_limits<double>::infinity()
                   : std::numeric_limits<double>::infinity();
    return true;
  }

  // Check the grammar ourselves: the library reader would also take "nan",
  // "nan(...)" and stop early at any junk.
  size_t i = 0, intDigits = 0, fracDigits = 0;
  while (i < s.size() && isDigit(s[i])) ++i, ++intDigits;
  const size_t intEnd = i;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && isDigit(s[i])) ++i, ++fracDigits;
  }
  // At least one digit is needed on either side of the point: "5." and ".5" pass, while "." and
  // "e5" fail.
  if (intDigits + fracDigits == 0) return false;
  const size_t mantissaEnd = i;
  int64_t exponent = 0;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    bool expNegative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) expNegative = s[i++] == '-';
    if (i == s.size() || !isDigit(s[i])) return false;
    for (; i < s.size() && isDigit(s[i]); ++i)
      if (exponent < 1000000000) exponent = exponent * 10 + (s[i] - '0');
    if (expNegative) exponent = -exponent;
  }
  if (i != s.size()) return false;

  double v = 0;
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
  if (ec == std::errc::result_out_of_range) {
    // Too large or too small: tell them apart by the decimal exponent of the
    // first significant digit. Too small rounds to zero.
    int64_t lead = 0;
    size_t k = 0;
    while (k < intEnd && s[k] == '0') ++k;
    // lead is the decimal exponent of the first nonzero digit. For "123e400": lead 2, 2 + 400 is
    // at least 0, so the value is too large and fails. For "0.00012e-400": f stops at the '1',
    // lead is -4, the sum is -404, so the result is zero.
    if (k < intEnd) {
      lead = static_cast<int64_t>(intEnd - k) - 1;
    } else {
      size_t f = intEnd + 1;
      while (f < mantissaEnd && s[f] == '0') ++f;
      lead = -static_cast<int64_t>(f - intEnd);
    }
    if (lead + exponent >= 0) return false;
    v = 0;
  } else if (ec != std::errc() || ptr != s.data() + s.size()) {
    return false;
  }
  // The sign is applied last, so "-0.0" and a negative underflow both give negative zero.
  out = negative ? -v : v;
  return true;
}

}  // namespace probekit
