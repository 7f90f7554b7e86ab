#pragma once
// What the fuzz targets share: a failed property prints what went wrong and
// aborts, so that libFuzzer keeps the input as a finding.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>

namespace fuzz {

inline void check(bool ok, const std::string& what) {
  if (ok) return;
  std::fprintf(stderr, "property failed: %s\n", what.c_str());
  std::abort();
}

inline std::string_view asText(const uint8_t* data, size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// Splits the input at its first NUL byte: two texts for targets that take
// two. Without a NUL both halves are the whole input.
inline std::pair<std::string_view, std::string_view> splitAtNul(std::string_view in) {
  const size_t nul = in.find('\0');
  if (nul == std::string_view::npos) return {in, in};
  return {in.substr(0, nul), in.substr(nul + 1)};
}

}  // namespace fuzz
