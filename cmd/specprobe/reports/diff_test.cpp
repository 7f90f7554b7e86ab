/*
 * Tests the line diff. splitLines must handle empty and trailing line feeds. diffLines must give
 * an edit script that turns a into b with the fewest changes, checked against a longest common
 * subsequence computed by a table, including on large texts with nothing in common. unifiedDiff
 * must produce the expected header, hunk and context format.
 */
#include "cmd/specprobe/reports/diff.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace specprobe {
namespace {

using Lines = std::vector<std::string_view>;

// Applies an edit script to a; also checks that it walks both texts in order.
std::vector<std::string_view> apply(const Lines& a, const Lines& b,
                                    const std::vector<LineEdit>& edits) {
  // Two cursors walk a and b. Keep and Remove carry an index into a, Add an index into b, and
  // every index must equal its cursor. A Keep also needs equal lines. Comparing the result with b
  // covers the end of b.
  std::vector<std::string_view> out;
  size_t ai = 0, bi = 0;
  for (const LineEdit& e : edits) {
    switch (e.op) {
      case LineEdit::Op::Keep:
        EXPECT_EQ(e.line, ai);
        EXPECT_EQ(a[ai], b[bi]);
        out.push_back(a[ai++]);
        ++bi;
        break;
      case LineEdit::Op::Remove:
        EXPECT_EQ(e.line, ai++);
        break;
      case LineEdit::Op::Add:
        EXPECT_EQ(e.line, bi);
        out.push_back(b[bi++]);
        break;
    }
  }
  EXPECT_EQ(ai, a.size());
  return out;
}

// Fills the table from the end, where t[i][j] is the length of the longest common subsequence of
// a[i..] and b[j..]. The "i-- > 0" form counts from size - 1 down to 0 without testing an unsigned
// value below zero. For {"a","b"} against {"b","a"} it gives 1.
size_t lcs(const Lines& a, const Lines& b) {
  std::vector<std::vector<size_t>> t(a.size() + 1, std::vector<size_t>(b.size() + 1));
  for (size_t i = a.size(); i-- > 0;)
    for (size_t j = b.size(); j-- > 0;)
      t[i][j] = a[i] == b[j] ? t[i + 1][j + 1] + 1 : std::max(t[i + 1][j], t[i][j + 1]);
  return t[0][0];
}

size_t changes(const std::vector<LineEdit>& edits) {
  return std::count_if(edits.begin(), edits.end(),
                       [](const LineEdit& e) { return e.op != LineEdit::Op::Keep; });
}

// The fewest removals and additions equal |a| + |b| - 2 * LCS. For {"a","b"} against {"b","a"}
// that is 2 + 2 - 2 = 2 changes.
void expectShortest(const Lines& a, const Lines& b) {
  std::vector<LineEdit> edits = diffLines(a, b);
  EXPECT_EQ(apply(a, b, edits), b);
  EXPECT_EQ(changes(edits), a.size() + b.size() - 2 * lcs(a, b));
}

TEST(Diff, SplitLines) {
  // A final line feed ends the last line instead of starting an empty one, so "" has no lines and
  // "\n\n" has two empty ones.
  EXPECT_EQ(splitLines(""), Lines{});
  EXPECT_EQ(splitLines("a"), Lines{"a"});
  EXPECT_EQ(splitLines("a\n"), Lines{"a"});
  EXPECT_EQ(splitLines("a\n\nb"), (Lines{"a", "", "b"}));
  EXPECT_EQ(splitLines("\n\n"), (Lines{"", ""}));
}

TEST(Diff, ShortestScript) {
  const std::pair<Lines, Lines> cases[] = {
      {{}, {}},
      {{}, {"a", "b"}},
      {{"a", "b"}, {}},
      {{"a", "b", "c"}, {"a", "b", "c"}},
      {{"a", "b", "c", "a", "b", "b", "a"}, {"c", "b", "a", "b", "a", "c"}},
      {{"x", "a", "y"}, {"a"}},
      {{"a", "b"}, {"b", "a"}},
      {{"a", "a", "a"}, {"a"}},
  };
  for (const auto& [a, b] : cases) expectShortest(a, b);

  // Small alphabets give many equal lines and many paths of equal length.
  std::mt19937 rng(7);
  const std::string_view words[] = {"a", "b", "c"};
  for (int round = 0; round < 300; ++round) {
    Lines a(rng() % 12), b(rng() % 12);
    for (auto& l : a) l = words[rng() % 3];
    for (auto& l : b) l = words[rng() % 3];
    expectShortest(a, b);
  }
}

TEST(Diff, UnrelatedLargeTextsStayCorrectAndCheap) {
  // Two texts with no line in common take 2 * 5000 edits, past the search's
  // bound: the middle is replaced as a whole.
  std::vector<std::string> sa, sb;
  for (int i = 0; i < 5000; ++i) {
    sa.push_back("a" + std::to_string(i));
    sb.push_back("b" + std::to_string(i));
  }
  Lines a(sa.begin(), sa.end()), b(sb.begin(), sb.end());
  // The shared first line makes the script start with a Keep before the large replaced middle.
  a.insert(a.begin(), "same");
  b.insert(b.begin(), "same");
  std::vector<LineEdit> edits = diffLines(a, b);
  EXPECT_EQ(apply(a, b, edits), b);
  // 5000 removals plus 5000 additions, which is also the fewest possible, since no other line is
  // shared.
  EXPECT_EQ(changes(edits), 10000u);
}

TEST(Diff, Unified) {
  struct Case {
    const char* a;
    const char* b;
    const char* diff;
  };
  const Case cases[] = {
      {"a\nb\n", "a\nb\n", ""},
      {"a\nb\n", "a\nb", ""},  // the final line feed does not count
      {"", "x\n", "--- want\n+++ output\n@@ -0,0 +1 @@\n+x\n"},
      {"x\ny\n", "", "--- want\n+++ output\n@@ -1,2 +0,0 @@\n-x\n-y\n"},
      {"1\n2\n3\n4\n5\n6\n7\n8\n", "1\n2\n3\n4\nfive\n6\n7\n8\n",
       "--- want\n+++ output\n@@ -2,7 +2,7 @@\n 2\n 3\n 4\n-5\n+five\n 6\n 7\n 8\n"},
      // Changes 2 * 3 lines apart share a hunk; removals come before additions.
      {"a\n1\n2\n3\n4\n5\n6\nb\n", "A\n1\n2\n3\n4\n5\n6\nB\n",
       "--- want\n+++ output\n@@ -1,8 +1,8 @@\n-a\n+A\n 1\n 2\n 3\n 4\n 5\n 6\n-b\n+B\n"},
      // One line more between them: two hunks.
      {"a\n1\n2\n3\n4\n5\n6\n7\nb\n", "A\n1\n2\n3\n4\n5\n6\n7\nB\n",
       "--- want\n+++ output\n@@ -1,4 +1,4 @@\n-a\n+A\n 1\n 2\n 3\n"
       "@@ -6,4 +6,4 @@\n 5\n 6\n 7\n-b\n+B\n"},
      {"k\nx\n", "k\ny\nz\n", "--- want\n+++ output\n@@ -1,2 +1,3 @@\n k\n-x\n+y\n+z\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(unifiedDiff(c.a, c.b, "want", "output"), c.diff) << c.a << "|" << c.b;
  }
}

}  // namespace
}  // namespace specprobe
