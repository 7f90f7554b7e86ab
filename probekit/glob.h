#pragma once
// Glob matching of whole test names: * and ? cross "/", [...] classes with
// ranges and ^ negation, no escape character.

#include <string_view>

namespace probekit {

// True when the pattern matches the whole name; a malformed pattern matches
// nothing.
bool globMatch(std::string_view pattern, std::string_view name);

// False for an unclosed or empty class or a bad range.
bool globValid(std::string_view pattern);

}  // namespace probekit
