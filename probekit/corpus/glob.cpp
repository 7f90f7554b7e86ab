#include "probekit/corpus/glob.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace probekit {

namespace {

// Reads one character of UTF-8 text at pos and advances past it. A byte that
// does not start a valid sequence counts as one character of its own.
char32_t nextChar(std::string_view s, size_t& pos) {
  unsigned char b = static_cast<unsigned char>(s[pos]);
  size_t len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
  if (len <= 1 || pos + len > s.size()) {
    ++pos;
    return len == 1 ? b : 0xFFFD;
  }
  char32_t c = b & (0xFF >> (len + 1));
  for (size_t i = 1; i < len; ++i) {
    unsigned char cont = static_cast<unsigned char>(s[pos + i]);
    if ((cont & 0xC0) != 0x80) {
      ++pos;
      return 0xFFFD;
    }
    c = (c << 6) | (cont & 0x3F);
  }
  static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  if (c < kMin[len] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
    ++pos;
    return 0xFFFD;
  }
  pos += len;
  return c;
}

}  // namespace

struct Glob::Token {
  enum Kind { kLiteral, kAny, kStar, kClass };
  explicit Token(Kind k, char32_t c = 0) : kind(k), ch(c) {}

  Kind kind;
  char32_t ch = 0;                                    // kLiteral
  bool negated = false;                               // kClass
  std::vector<std::pair<char32_t, char32_t>> ranges;  // kClass, single characters as c-c

  bool matches(char32_t c) const {
    switch (kind) {
      case kLiteral:
        return c == ch;
      case kAny:
        return c != '\\';
      case kClass: {
        bool in = false;
        for (auto [lo, hi] : ranges) in = in || (lo <= c && c <= hi);
        return in != negated;
      }
      case kStar:
        break;
    }
    return false;
  }
};

namespace {

using Token = Glob::Token;

// Splits a pattern into tokens; false when it is malformed. A "-" that opens
// a class stands for itself; anywhere else it must sit between the two ends
// of a range.
bool compile(std::string_view pattern, std::vector<Token>& tokens) {
  size_t pos = 0;
  while (pos < pattern.size()) {
    char32_t c = nextChar(pattern, pos);
    if (c == '*') {
      // Consecutive stars match what one star does.
      if (tokens.empty() || tokens.back().kind != Token::kStar) tokens.emplace_back(Token::kStar);
    } else if (c == '?') {
      tokens.emplace_back(Token::kAny);
    } else if (c != '[') {
      tokens.emplace_back(Token::kLiteral, c);
    } else {
      Token t(Token::kClass);
      if (pos < pattern.size() && pattern[pos] == '^') {
        t.negated = true;
        ++pos;
      }
      bool closed = false;
      while (pos < pattern.size()) {
        if (pattern[pos] == ']') {
          ++pos;
          closed = true;
          break;
        }
        if (pattern[pos] == '-' && !t.ranges.empty()) return false;  // "a-b-c", "[a-]"
        char32_t lo = nextChar(pattern, pos);
        char32_t hi = lo;
        if (pos < pattern.size() && pattern[pos] == '-' && lo != '-') {
          ++pos;
          if (pos >= pattern.size() || pattern[pos] == ']') return false;
          hi = nextChar(pattern, pos);
          if (hi < lo) return false;
        }
        t.ranges.emplace_back(lo, hi);
      }
      if (!closed || t.ranges.empty()) return false;
      tokens.push_back(std::move(t));
    }
  }
  return true;
}

// The length of the leading plain ASCII text of pattern: an ASCII byte
// other than *, ? and [ matches only itself.
size_t plainPrefix(std::string_view pattern) {
  size_t plain = 0;
  for (; plain < pattern.size(); ++plain) {
    unsigned char b = static_cast<unsigned char>(pattern[plain]);
    if (b >= 0x80 || b == '*' || b == '?' || b == '[') break;
  }
  return plain;
}

}  // namespace

Glob::Glob(std::string_view pattern) : plain_(pattern.substr(0, plainPrefix(pattern))) {
  valid_ = compile(pattern, tokens_);
  if (!valid_) tokens_.clear();
  for (const Token& t : tokens_) minChars_ += t.kind != Token::kStar;
}
Glob::Glob(const Glob&) = default;
Glob::Glob(Glob&&) noexcept = default;
Glob& Glob::operator=(const Glob&) = default;
Glob& Glob::operator=(Glob&&) noexcept = default;
Glob::~Glob() = default;

bool Glob::matches(std::string_view name) const {
  if (!valid_ || !name.starts_with(plain_)) return false;
  // A name shorter than what the pattern needs is out at once; otherwise the
  // pattern has at most about twice as many tokens as the name characters,
  // however long it is.
  size_t chars = 0;
  for (size_t pos = 0; pos < name.size(); ++chars) nextChar(name, pos);
  if (chars < minChars_) return false;

  // The set of pattern positions reachable after each character of the name:
  // time and memory grow with the product of the lengths, never
  // exponentially, whatever the stars.
  const size_t n = tokens_.size();
  std::vector<char> active(n + 1, 0), next(n + 1, 0);
  auto close = [&](std::vector<char>& set) {
    for (size_t i = 0; i < n; ++i)
      if (set[i] && tokens_[i].kind == Token::kStar) set[i + 1] = 1;
  };
  active[0] = 1;
  close(active);
  size_t pos = 0;
  while (pos < name.size()) {
    char32_t c = nextChar(name, pos);
    std::fill(next.begin(), next.end(), 0);
    bool any = false;
    for (size_t i = 0; i < n; ++i) {
      if (!active[i]) continue;
      size_t to = tokens_[i].kind == Token::kStar ? i : i + 1;
      bool step = tokens_[i].kind == Token::kStar ? c != '\\' : tokens_[i].matches(c);
      if (step) next[to] = 1;
      any = any || step;
    }
    if (!any) return false;
    close(next);
    active.swap(next);
  }
  return active[n];
}

std::vector<Glob> compileGlobs(const std::vector<std::string>& patterns) {
  return std::vector<Glob>(patterns.begin(), patterns.end());
}

bool anyGlobMatches(const std::vector<Glob>& globs, std::string_view name) {
  return std::any_of(globs.begin(), globs.end(), [&](const Glob& g) { return g.matches(name); });
}

bool globValid(std::string_view pattern) {
  std::vector<Token> tokens;
  return compile(pattern, tokens);
}

bool globMatch(std::string_view pattern, std::string_view name) {
  // Listing checks every name against every excluded pattern, and nearly all
  // differ within their leading plain text, so that part is compared before
  // anything is compiled.
  size_t plain = plainPrefix(pattern);
  if (name.substr(0, plain) != pattern.substr(0, plain)) return false;
  if (plain == pattern.size()) return name.size() == plain;
  return Glob(pattern).matches(name);
}

}  // namespace probekit
