#include "cmd/specprobe/reports/diff.h"

#include <algorithm>
#include <cstdint>

namespace specprobe {

namespace {

using Lines = std::vector<std::string_view>;

// Bounds on Myers' search: past them the diff of the middle part is given up
// for the whole replacement, so that two large, unrelated texts (a program may
// print megabytes) cost neither quadratic time nor quadratic memory.
constexpr int64_t kMaxEdits = 1000;
constexpr int64_t kMaxWork = 20'000'000;

// Myers' greedy search over a[0, n) and b[0, m), with the furthest reaching
// x of every diagonal kept per edit count for the way back. Appends the
// edits (lines relative to the slices plus offset) or returns false when the
// bounds are hit.
bool myers(const std::string_view* a, int64_t n, const std::string_view* b, int64_t m,
           size_t offset, std::vector<LineEdit>& out) {
  std::vector<std::vector<int64_t>> trace;  // trace[d][k + d]: x after d edits
  int64_t work = 0;
  int64_t found = -1;
  for (int64_t d = 0; d <= std::min(n + m, kMaxEdits) && found < 0; ++d) {
    std::vector<int64_t> v(2 * d + 1);
    const std::vector<int64_t>* prev = d > 0 ? &trace.back() : nullptr;
    auto at = [&](int64_t k) { return (*prev)[k + d - 1]; };  // k in [-(d-1), d-1]
    for (int64_t k = -d; k <= d; k += 2) {
      int64_t x;
      if (d == 0)
        x = 0;
      else if (k == -d || (k != d && at(k - 1) < at(k + 1)))
        x = at(k + 1);  // down: a line of b added
      else
        x = at(k - 1) + 1;  // right: a line of a removed
      int64_t y = x - k;
      while (x < n && y < m && a[x] == b[y]) ++x, ++y, ++work;
      v[k + d] = x;
      if (x >= n && y >= m) found = d;
      if (++work > kMaxWork) return false;
    }
    trace.push_back(std::move(v));
  }
  if (found < 0) return false;

  std::vector<LineEdit> edits;
  int64_t x = n, y = m;
  for (int64_t d = found; d > 0; --d) {
    const std::vector<int64_t>& prev = trace[d - 1];
    auto at = [&](int64_t k) { return prev[k + d - 1]; };
    int64_t k = x - y;
    int64_t prevK = (k == -d || (k != d && at(k - 1) < at(k + 1))) ? k + 1 : k - 1;
    int64_t prevX = at(prevK);
    int64_t prevY = prevX - prevK;
    while (x > prevX && y > prevY) {
      --x, --y;
      edits.push_back({LineEdit::Op::Keep, offset + static_cast<size_t>(x)});
    }
    if (x == prevX)
      edits.push_back({LineEdit::Op::Add, offset + static_cast<size_t>(prevY)});
    else
      edits.push_back({LineEdit::Op::Remove, offset + static_cast<size_t>(prevX)});
    x = prevX, y = prevY;
  }
  while (x > 0) edits.push_back({LineEdit::Op::Keep, offset + static_cast<size_t>(--x)});
  out.insert(out.end(), edits.rbegin(), edits.rend());
  return true;
}

// Where each edit starts in both texts.
struct Position {
  size_t a = 0, b = 0;
};

std::string range(size_t start, size_t count) {
  // An empty range names the line before it, as diff(1) does.
  std::string out = std::to_string(count == 0 ? start : start + 1);
  if (count != 1) out += "," + std::to_string(count);
  return out;
}

}  // namespace

std::vector<std::string_view> splitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

std::vector<LineEdit> diffLines(const Lines& a, const Lines& b) {
  // Common ends cost nothing to find and are usually most of the text.
  size_t prefix = 0;
  while (prefix < a.size() && prefix < b.size() && a[prefix] == b[prefix]) ++prefix;
  size_t suffix = 0;
  while (suffix < a.size() - prefix && suffix < b.size() - prefix &&
         a[a.size() - 1 - suffix] == b[b.size() - 1 - suffix])
    ++suffix;

  std::vector<LineEdit> edits;
  for (size_t i = 0; i < prefix; ++i) edits.push_back({LineEdit::Op::Keep, i});
  const int64_t n = static_cast<int64_t>(a.size() - prefix - suffix);
  const int64_t m = static_cast<int64_t>(b.size() - prefix - suffix);
  if (!myers(a.data() + prefix, n, b.data() + prefix, m, prefix, edits)) {
    for (int64_t i = 0; i < n; ++i)
      edits.push_back({LineEdit::Op::Remove, prefix + static_cast<size_t>(i)});
    for (int64_t i = 0; i < m; ++i)
      edits.push_back({LineEdit::Op::Add, prefix + static_cast<size_t>(i)});
  }
  for (size_t i = a.size() - suffix; i < a.size(); ++i) edits.push_back({LineEdit::Op::Keep, i});
  return edits;
}

std::string unifiedDiff(std::string_view textA, std::string_view textB, std::string_view nameA,
                        std::string_view nameB, size_t context) {
  const Lines a = splitLines(textA);
  const Lines b = splitLines(textB);
  std::vector<LineEdit> edits = diffLines(a, b);

  // Within each run of changes, removals go before additions.
  for (size_t i = 0; i < edits.size();) {
    size_t j = i;
    while (j < edits.size() && edits[j].op != LineEdit::Op::Keep) ++j;
    std::stable_partition(edits.begin() + i, edits.begin() + j,
                          [](const LineEdit& e) { return e.op == LineEdit::Op::Remove; });
    i = j == i ? i + 1 : j;
  }

  std::vector<Position> pos(edits.size() + 1);
  for (size_t i = 0; i < edits.size(); ++i) {
    pos[i + 1] = pos[i];
    if (edits[i].op != LineEdit::Op::Add) ++pos[i + 1].a;
    if (edits[i].op != LineEdit::Op::Remove) ++pos[i + 1].b;
  }

  std::string out;
  for (size_t i = 0; i < edits.size();) {
    if (edits[i].op == LineEdit::Op::Keep) {
      ++i;
      continue;
    }
    // A hunk: from context lines before this change to context lines after
    // the last change that lies within 2 * context keeps of the one before.
    size_t first = i >= context ? i - context : 0;
    size_t last = i;  // one past the last change
    size_t keeps = 0;
    for (size_t j = i; j < edits.size() && keeps <= 2 * context; ++j) {
      if (edits[j].op == LineEdit::Op::Keep) {
        ++keeps;
      } else {
        keeps = 0;
        last = j + 1;
      }
    }
    size_t end = std::min(edits.size(), last + context);

    if (out.empty()) out = "--- " + std::string(nameA) + "\n+++ " + std::string(nameB) + "\n";
    out += "@@ -" + range(pos[first].a, pos[end].a - pos[first].a) + " +" +
           range(pos[first].b, pos[end].b - pos[first].b) + " @@\n";
    for (size_t j = first; j < end; ++j) {
      const LineEdit& e = edits[j];
      switch (e.op) {
        case LineEdit::Op::Keep:
          out += " ";
          out += a[e.line];
          break;
        case LineEdit::Op::Remove:
          out += "-";
          out += a[e.line];
          break;
        case LineEdit::Op::Add:
          out += "+";
          out += b[e.line];
          break;
      }
      out += "\n";
    }
    i = end;
  }
  return out;
}

}  // namespace specprobe
