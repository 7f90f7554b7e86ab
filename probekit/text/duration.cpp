#include "probekit/text/duration.h"

#include <cstdint>
#include <string>

#include "probekit/text/quote.h"

namespace probekit {

namespace {

// Writes the low `prec` decimal digits of v as a fraction into the text that
// is built from the back, without trailing zeros (and without the point when
// none remain). Returns v without those digits.
uint64_t prependFraction(std::string& back, uint64_t v, int prec) {
  std::string digits;
  bool any = false;
  for (int i = 0; i < prec; ++i) {
    int digit = static_cast<int>(v % 10);
    any = any || digit != 0;
    if (any) digits.insert(digits.begin(), static_cast<char>('0' + digit));
    v /= 10;
  }
  if (any) back.insert(0, "." + digits);
  return v;
}

void prependInt(std::string& back, uint64_t v) {
  back.insert(0, std::to_string(v));
}

}  // namespace

std::string durationText(Duration d) {
  int64_t n = d.count();
  // Unsigned, so that the most negative count has a magnitude too.
  uint64_t u = n < 0 ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
  if (u == 0) return "0s";

  std::string text;
  constexpr uint64_t kSecond = 1000000000;
  if (u < kSecond) {
    int prec;
    if (u < 1000) {
      prec = 0;
      text = "ns";
    } else if (u < 1000000) {
      prec = 3;
      text = "\u00b5s";
    } else {
      prec = 6;
      text = "ms";
    }
    u = prependFraction(text, u, prec);
    prependInt(text, u);
  } else {
    text = "s";
    u = prependFraction(text, u, 9);
    prependInt(text, u % 60);
    u /= 60;
    if (u > 0) {
      text.insert(0, "m");
      prependInt(text, u % 60);
      u /= 60;
      if (u > 0) {
        text.insert(0, "h");
        prependInt(text, u);
      }
    }
  }
  if (n < 0) text.insert(0, "-");
  return text;
}

namespace {

constexpr uint64_t kMaxMagnitude = uint64_t{1} << 63;  // of a negative count

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// Nanoseconds per unit, or 0 for a unit not in the list.
uint64_t unitNanos(std::string_view unit) {
  if (unit == "ns") return 1;
  if (unit == "us" || unit == "\u00b5s" || unit == "\u03bcs") return 1000;
  if (unit == "ms") return 1000000;
  if (unit == "s") return 1000000000;
  if (unit == "m") return 60ull * 1000000000;
  if (unit == "h") return 3600ull * 1000000000;
  return 0;
}

}  // namespace

Error parseDuration(std::string_view text, Duration& out) {
  const std::string_view orig = text;
  auto invalid = [&] { return Error("time: invalid duration " + quote(orig)); };

  bool neg = false;
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
    neg = text[0] == '-';
    text.remove_prefix(1);
  }
  if (text == "0") {
    out = Duration(0);
    return {};
  }
  if (text.empty()) return invalid();

  uint64_t total = 0;
  while (!text.empty()) {
    if (!(text[0] == '.' || isDigit(text[0]))) return invalid();

    // Whole part; too many digits is an overflow.
    uint64_t whole = 0;
    size_t i = 0;
    for (; i < text.size() && isDigit(text[i]); ++i) {
      if (whole > kMaxMagnitude / 10) return invalid();
      whole = whole * 10 + static_cast<uint64_t>(text[i] - '0');
      if (whole > kMaxMagnitude) return invalid();
    }
    bool hasWhole = i > 0;
    text.remove_prefix(i);

    // Fraction; digits beyond what 64 bits hold are read but ignored.
    uint64_t frac = 0;
    double scale = 1;
    bool hasFrac = false;
    if (!text.empty() && text[0] == '.') {
      text.remove_prefix(1);
      bool full = false;
      for (i = 0; i < text.size() && isDigit(text[i]); ++i) {
        if (full) continue;
        if (frac > (kMaxMagnitude - 1) / 10) {
          full = true;
          continue;
        }
        uint64_t next = frac * 10 + static_cast<uint64_t>(text[i] - '0');
        if (next > kMaxMagnitude) {
          full = true;
          continue;
        }
        frac = next;
        scale *= 10;
      }
      hasFrac = i > 0;
      text.remove_prefix(i);
    }
    if (!hasWhole && !hasFrac) return invalid();  // ".s", "-."

    size_t unitLen = 0;
    while (unitLen < text.size() && text[unitLen] != '.' && !isDigit(text[unitLen])) ++unitLen;
    if (unitLen == 0) return Error("time: missing unit in duration " + quote(orig));
    std::string_view unit = text.substr(0, unitLen);
    text.remove_prefix(unitLen);
    uint64_t perUnit = unitNanos(unit);
    if (perUnit == 0) {
      return Error("time: unknown unit " + quote(unit) + " in duration " + quote(orig));
    }

    if (whole > kMaxMagnitude / perUnit) return invalid();
    uint64_t v = whole * perUnit;
    if (frac > 0) {
      // A double is exact enough here: at most an hour's nanoseconds.
      v +=
          static_cast<uint64_t>(static_cast<double>(frac) * (static_cast<double>(perUnit) / scale));
      if (v > kMaxMagnitude) return invalid();
    }
    if (v > kMaxMagnitude - total) return invalid();
    total += v;
  }

  if (!neg && total > kMaxMagnitude - 1) return invalid();
  out = Duration(neg ? static_cast<int64_t>(0 - total) : static_cast<int64_t>(total));
  return {};
}

}  // namespace probekit
