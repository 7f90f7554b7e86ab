// The flag parser on command lines split from the input at NUL bytes (the
// first byte chooses whether unknown flags are allowed), and the integer
// reader behind -parallel against a reference written from its rules.

#include <charconv>
#include <string>
#include <vector>

#include "cmd/specprobe/flags.h"
#include "fuzz/fuzz_check.h"

namespace {

// Signed 64-bit integers in the documented forms: an optional sign, then
// decimal digits, or "0x", "0o", "0b" and digits of that base, or "0" and
// octal digits; a single "_" may stand between digits, a prefix counting
// as a digit.
bool referenceInteger(std::string_view s, int64_t& out, bool& outOfRange) {
  outOfRange = false;
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  int base = 10;
  bool prefixed = false;
  if (s.size() >= 3 && s[0] == '0' && std::string_view("xXoObB").find(s[1]) != s.npos) {
    base = (s[1] | 0x20) == 'x' ? 16 : (s[1] | 0x20) == 'o' ? 8 : 2;
    s.remove_prefix(2);
    prefixed = true;
  } else if (s.size() >= 2 && s[0] == '0') {
    base = 8;
    s.remove_prefix(1);
    prefixed = true;
  }
  std::string digits;
  bool afterDigit = prefixed;
  for (char c : s) {
    if (c == '_') {
      if (!afterDigit) return false;
      afterDigit = false;
    } else {
      digits += c;
      afterDigit = true;
    }
  }
  if (digits.empty() || !afterDigit) return false;
  uint64_t magnitude = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude, base);
  // A character that is no digit of the base stops the reading early.
  if (end != digits.data() + digits.size() || digits[0] == '+' || digits[0] == '-') return false;
  const uint64_t limit = negative ? uint64_t{1} << 63 : uint64_t{INT64_MAX};
  if (ec == std::errc::result_out_of_range || magnitude > limit) {
    outOfRange = true;
    return false;
  }
  out = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
  return true;
}

void checkInteger(const std::string& text) {
  int64_t value = 0, want = 0;
  std::string reason;
  bool outOfRange = false;
  const bool ok = specprobe::parseInteger(text, value, reason);
  const bool refOk = referenceInteger(text, want, outOfRange);
  fuzz::check(ok == refOk, "parseInteger(\"" + text + "\") accepts where the reference does not, or the reverse");
  if (ok) {
    fuzz::check(value == want, "parseInteger(\"" + text + "\") reads another value");
  } else {
    fuzz::check(reason == (outOfRange ? "value out of range" : "invalid syntax"),
                "parseInteger(\"" + text + "\") gives the reason " + reason);
  }
}

// The remaining arguments are a subsequence of the arguments.
bool inOrder(const std::vector<std::string>& part, const std::vector<std::string>& all) {
  size_t i = 0;
  for (const std::string& a : all)
    if (i < part.size() && part[i] == a) ++i;
  return i == part.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool allowUnknown = data[0] & 1;
  std::string_view rest = fuzz::asText(data + 1, size - 1);
  std::vector<std::string> args;
  for (;;) {
    const size_t nul = rest.find('\0');
    args.emplace_back(rest.substr(0, nul));
    if (nul == std::string_view::npos) break;
    rest.remove_prefix(nul + 1);
  }

  specprobe::FlagSet set;
  set.text("decoder");
  set.counting("v");
  set.boolean("h", "help");
  set.textList("run");
  set.integer("parallel", 4);
  set.boolean("skip-must-err", "skip-must-error");
  if (!set.parse(args, allowUnknown)) {
    fuzz::check(inOrder(set.remaining(), args), "the remaining arguments are not the arguments'");
  }

  for (const std::string& a : args) checkInteger(a);
  return 0;
}
