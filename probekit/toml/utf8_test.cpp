#include "probekit/toml/utf8.h"

#include <gtest/gtest.h>

namespace probekit::toml {
namespace {

// The expectations are what Python's bytes.decode("utf-8", "replace") makes
// of each input: one U+FFFD for each maximal subpart.
TEST(ReplaceIllFormedUtf8, OneReplacementForEachMaximalSubpart) {
  const std::string R = "\xEF\xBF\xBD";
  const struct {
    std::string in, want;
  } cases[] = {
      {"ok \xE2\x82\xAC", "ok \xE2\x82\xAC"},    // well-formed stays
      {"a\xC3", "a" + R},                        // cut off at the end
      {"\xC3(", R + "("},                        // lead byte alone
      {"\xE2\x82", R},                           // two of three bytes: one
      {"\xF0\x9F\x98x", R + "x"},                // three of four, then ASCII
      {"\xE2\x82\xAC\xFF", "\xE2\x82\xAC" + R},  // a byte that is never used
      {"\xED\xA0\x80", R + R + R},               // a surrogate: no subpart
      {"\xE0\x9F\x80", R + R + R},               // overlong three-byte form
      {"\xF0\x80\x80", R + R + R},               // overlong four-byte form
      {"\xF4\x90\x80\x80", R + R + R + R},       // above U+10FFFF
      {"\xC0\xAF", R + R},                       // overlong two-byte form
      {"\x80\x80", R + R},                       // stray continuation bytes
  };
  for (const auto& c : cases) EXPECT_EQ(replaceIllFormedUtf8(c.in), c.want) << c.in;
}

}  // namespace
}  // namespace probekit::toml
