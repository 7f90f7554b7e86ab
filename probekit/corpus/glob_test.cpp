/*
 * Checks the glob matcher on a table of patterns and names. Each case is tried three ways:
 * globValid, the one-shot globMatch, and a Glob object matched twice. Further tests check that
 * malformed patterns match nothing, that many stars do not make matching blow up, and that a long
 * pattern needing more characters than a name has is rejected by its minimum character count.
 */
#include "probekit/corpus/glob.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace probekit {
namespace {

TEST(Glob, Match) {
  struct {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      // Whole names only.
      {"valid/array/empty", "valid/array/empty", true},
      {"valid", "valid/array/empty", false},
      {"valid/array/empty", "valid", false},
      {"", "", true},
      {"", "a", false},
      // * and ? cross "/", but never match a backslash.
      {"valid/string*", "valid/string/multiline", true},
      {"valid/string*", "valid/string", true},
      {"*", "", true},
      {"*", "a/b/c", true},
      {"*", "a\\b", false},
      {"a*b", "a\\b", false},
      {"*/no-close-0?", "invalid/array/no-close-01", true},
      {"?", "/", true},
      {"?", "\\", false},
      {"?", "", false},
      {"?", "\u00e9", true},  // one character, two bytes
      {"??", "\u00e9", false},
      {"**", "abc", true},
      {"*a", "bbb", false},
      {"*x*y", "axbxcy", true},
      // The backslash is an ordinary character, not an escape.
      {"a\\b", "a\\b", true},
      {"a\\*", "a\\x", true},
      {"a\\*", "a*", false},
      // Classes.
      {"valid/[a-c]*", "valid/array/empty", true},
      {"valid/[a-c]*", "valid/key/x", false},
      {"valid/[^a-c]*", "valid/array", false},
      {"valid/[^a-c]*", "valid/key", true},
      {"[abc]", "b", true},
      {"[abc]", "d", false},
      {"[a-cx-z]", "y", true},
      {"[-a]x", "-x", true},
      {"[^-a]x", "-x", false},
      {"[\u00e9-\u00eb]", "\u00ea", true},
      {"[\\\\]", "\\", true},
      {"[^a]", "\\", true},
      {"[^a]", "", false},
      {"[*]", "*", true},
      {"[*]", "x", false},
  };
  for (const auto& c : cases) {
    // Every pattern in the table is well formed, so a failure here points at compile rather than
    // at matching.
    EXPECT_TRUE(globValid(c.pattern)) << c.pattern;
    // A pattern of plain ASCII text only, such as "valid/array/empty", never builds a Glob here:
    // comparing the prefix and the lengths decides it.
    EXPECT_EQ(globMatch(c.pattern, c.name), c.match) << c.pattern << " ~ " << c.name;
    // Read once and used again, a pattern matches alike.
    Glob g(c.pattern);
    EXPECT_TRUE(g.valid());
    EXPECT_EQ(g.matches(c.name), c.match) << c.pattern << " ~ " << c.name;
    // A second call on the same object must agree, showing that matches keeps no state between
    // names.
    EXPECT_EQ(g.matches(c.name), c.match) << c.pattern << " ~ " << c.name;
  }
}

TEST(Glob, MalformedPatternsMatchNothing) {
  // "[]a]" is malformed because a ']' right after '[' closes an empty class. In "[--a]" the first
  // '-' stands for itself, and the second then follows a range already read. In "[a-]" the range
  // end is ']'.
  for (const char* pattern :
       {"[", "[a", "valid/[", "[]", "[]a]", "[^]", "[^", "[z-a]", "[a-]", "[a-b-c]", "[--a]"}) {
    EXPECT_FALSE(globValid(pattern)) << pattern;
    // Even a malformed pattern matched against its own text gives false, since an invalid Glob
    // matches nothing.
    EXPECT_FALSE(globMatch(pattern, pattern)) << pattern;
    EXPECT_FALSE(globMatch(pattern, "a")) << pattern;
    EXPECT_FALSE(globMatch(pattern, "")) << pattern;
    EXPECT_FALSE(Glob(pattern).valid()) << pattern;
    EXPECT_FALSE(Glob(pattern).matches(pattern)) << pattern;
  }
}

TEST(Glob, ManyStarsStayFast) {
  // A backtracking matcher takes exponential time here.
  std::string pattern, name(4000, 'a');
  // The pattern has 62 tokens (31 stars, 30 a's, one b), so the 4000-character name costs about
  // 4000 times 62 steps, and the missing 'b' fails only at the end.
  for (int i = 0; i < 30; ++i) pattern += "*a";
  EXPECT_FALSE(globMatch(pattern + "*b", name));
  // A trailing star keeps the final position reachable however many a's are left over.
  EXPECT_TRUE(globMatch(pattern + "*", name));
}

TEST(Glob, LongPatternsAgainstShortNames) {
  // Patterns of 120 KiB that need more characters than the names have.
  std::string stars;
  // 61440 copies of "*?" make 122880 bytes, or 120 KiB, and need 61440 characters; the
  // 15-character name is rejected by that count before any position sets are allocated.
  for (int i = 0; i < 61440; ++i) stars += "*?";
  std::vector<Glob> globs = compileGlobs({stars, stars + "x", "valid/*"});
  EXPECT_FALSE(anyGlobMatches({globs[0], globs[1]}, "valid/bool/bool"));
  EXPECT_TRUE(anyGlobMatches(globs, "valid/bool/bool"));
  // 200 bytes are 100 "*?" pairs, needing 100 characters: 100 and 150 a's match because the stars
  // take the rest, while 99 fails the count.
  std::string hundred = stars.substr(0, 200);
  EXPECT_TRUE(Glob(hundred).matches(std::string(100, 'a')));
  EXPECT_TRUE(Glob(hundred).matches(std::string(150, 'a')));
  EXPECT_FALSE(Glob(hundred).matches(std::string(99, 'a')));
  // The name is long enough, but the final literal 'x' meets 'y', so no position survives the last
  // character.
  EXPECT_FALSE(Glob(hundred + "x").matches(std::string(100, 'a') + "y"));
  // Characters, not bytes, count: "é" is one.
  EXPECT_TRUE(Glob("??").matches("\u00e9\u00e9"));
  EXPECT_FALSE(Glob("???").matches("\u00e9\u00e9"));
}

}  // namespace
}  // namespace probekit
