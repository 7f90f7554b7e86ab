#pragma once
// Glob matching of whole test names: * and ? cross "/", [...] classes with
// ranges and ^ negation, no escape character.

#include <string>
#include <string_view>
#include <vector>

namespace probekit {

// A pattern read once, for matching many names: a run checks every test name
// against every -run and -skip pattern, and a pattern may be long.
class Glob {
 public:
  explicit Glob(std::string_view pattern);
  Glob(const Glob&);
  Glob(Glob&&) noexcept;
  Glob& operator=(const Glob&);
  Glob& operator=(Glob&&) noexcept;
  ~Glob();

  // False for an unclosed or empty class or a bad range.
  bool valid() const { return valid_; }
  // True when the pattern matches the whole name; a malformed pattern
  // matches nothing.
  bool matches(std::string_view name) const;

  struct Token;  // one piece of the pattern; glob.cpp has it

 private:
  std::string plain_;  // the leading plain ASCII text, matched byte for byte
  std::vector<Token> tokens_;
  size_t minChars_ = 0;  // characters a matching name has at least
  bool valid_ = false;
};

// Each pattern read once.
std::vector<Glob> compileGlobs(const std::vector<std::string>& patterns);
// True when some pattern matches the whole name.
bool anyGlobMatches(const std::vector<Glob>& globs, std::string_view name);

// The same for a pattern used once.
bool globMatch(std::string_view pattern, std::string_view name);

// False for an unclosed or empty class or a bad range.
bool globValid(std::string_view pattern);

}  // namespace probekit
