// The glob matcher against a plain backtracking matcher written from the
// documented rules, on a pattern and a name split from the input at its
// first NUL byte.

#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "probekit/corpus/glob.h"

namespace {

// Characters of UTF-8 text; a byte that does not start a valid sequence is
// one character U+FFFD of its own.
std::vector<char32_t> decode(std::string_view s) {
  std::vector<char32_t> out;
  size_t i = 0;
  while (i < s.size()) {
    const unsigned char b = static_cast<unsigned char>(s[i]);
    size_t len = 0;
    char32_t c = 0, min = 0;
    if (b < 0x80) {
      len = 1, c = b;
    } else if (b >= 0xC0 && b < 0xE0) {
      len = 2, c = b & 0x1F, min = 0x80;
    } else if (b >= 0xE0 && b < 0xF0) {
      len = 3, c = b & 0x0F, min = 0x800;
    } else if (b >= 0xF0 && b < 0xF8) {
      len = 4, c = b & 0x07, min = 0x10000;
    }
    bool ok = len > 0 && i + len <= s.size();
    for (size_t k = 1; ok && k < len; ++k) {
      const unsigned char cont = static_cast<unsigned char>(s[i + k]);
      ok = (cont & 0xC0) == 0x80;
      c = (c << 6) | (cont & 0x3F);
    }
    ok = ok && c >= min && c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF);
    out.push_back(ok ? c : 0xFFFD);
    i += ok ? len : 1;
  }
  return out;
}

class Reference {
 public:
  Reference(std::string_view pattern, std::string_view name)
      : p_(decode(pattern)), n_(decode(name)), memo_((p_.size() + 1) * (n_.size() + 1), -1) {}

  // A class "[...]" starting at p_[at]: single characters and lo-hi ranges
  // (lo <= hi), "^" first negates; "-" stands for itself only as the first
  // member; "]" closes and may not be a member. False when malformed.
  bool readClass(size_t at, size_t& next, bool& negated,
                 std::vector<std::pair<char32_t, char32_t>>& ranges) const {
    size_t i = at + 1;
    negated = i < p_.size() && p_[i] == '^';
    if (negated) ++i;
    ranges.clear();
    for (;;) {
      if (i >= p_.size()) return false;
      if (p_[i] == ']') {
        next = i + 1;
        return !ranges.empty();
      }
      const char32_t lo = p_[i++];
      if (lo == '-' && !ranges.empty()) return false;
      char32_t hi = lo;
      if (lo != '-' && i < p_.size() && p_[i] == '-') {
        ++i;
        if (i >= p_.size() || p_[i] == ']') return false;
        hi = p_[i++];
        if (hi < lo) return false;
      }
      ranges.emplace_back(lo, hi);
    }
  }

  bool valid() const {
    std::vector<std::pair<char32_t, char32_t>> ranges;
    bool negated;
    for (size_t i = 0; i < p_.size();) {
      if (p_[i] != '[') {
        ++i;
      } else if (!readClass(i, i, negated, ranges)) {
        return false;
      }
    }
    return true;
  }

  bool match() { return valid() && matchFrom(0, 0); }

 private:
  bool matchFrom(size_t p, size_t n) {
    signed char& known = memo_[p * (n_.size() + 1) + n];
    if (known < 0) known = step(p, n);
    return known;
  }

  bool step(size_t p, size_t n) {
    if (p == p_.size()) return n == n_.size();
    const bool more = n < n_.size();
    switch (p_[p]) {
      case '*':
        return matchFrom(p + 1, n) || (more && n_[n] != '\\' && matchFrom(p, n + 1));
      case '?':
        return more && n_[n] != '\\' && matchFrom(p + 1, n + 1);
      case '[': {
        size_t next = 0;
        bool negated = false;
        std::vector<std::pair<char32_t, char32_t>> ranges;
        readClass(p, next, negated, ranges);
        if (!more) return false;
        bool in = false;
        for (auto [lo, hi] : ranges) in = in || (lo <= n_[n] && n_[n] <= hi);
        return in != negated && matchFrom(next, n + 1);
      }
      default:
        return more && n_[n] == p_[p] && matchFrom(p + 1, n + 1);
    }
  }

  std::vector<char32_t> p_, n_;
  std::vector<signed char> memo_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1024) return 0;  // the reference keeps a table of both lengths
  auto [pattern, name] = fuzz::splitAtNul(fuzz::asText(data, size));
  Reference ref(pattern, name);
  const bool valid = probekit::globValid(pattern);
  fuzz::check(valid == ref.valid(), "globValid differs from the reference: " +
                                        std::string(valid ? "valid" : "malformed"));
  const bool match = probekit::globMatch(pattern, name);
  fuzz::check(match == ref.match(),
              "globMatch differs from the reference: " + std::string(match ? "match" : "no match"));
  // A pattern read once is used for many names.
  const probekit::Glob compiled(pattern);
  fuzz::check(compiled.valid() == valid && compiled.matches(name) == match &&
                  compiled.matches(name) == match,
              "a compiled pattern differs from globMatch");
  return 0;
}
