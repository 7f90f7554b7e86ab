#pragma once
// Line diffs in the unified format, for showing how a program's answer
// differs from the expected one.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace specprobe {

struct LineEdit {
  enum class Op { Keep, Remove, Add };
  Op op;
  size_t line;  // index into the first text (Keep, Remove) or the second (Add)
};

// A shortest edit script that turns lines a into lines b (Myers' algorithm),
// in order. When the texts differ too much for that to stay cheap, the middle
// part that differs is removed and added as a whole: still a correct script,
// just not the shortest.
std::vector<LineEdit> diffLines(const std::vector<std::string_view>& a,
                                const std::vector<std::string_view>& b);

// The lines of a text cut at line feeds; a final line feed ends the last
// line instead of starting an empty one.
std::vector<std::string_view> splitLines(std::string_view text);

// The unified diff of two texts with the given lines of context, headed by
// "--- nameA" and "+++ nameB"; empty when the texts have the same lines.
std::string unifiedDiff(std::string_view a, std::string_view b, std::string_view nameA,
                        std::string_view nameB, size_t context = 3);

}  // namespace specprobe
