#pragma once
// Re-formats JSON for people reading the detailed text report: two-space
// indentation, keys in byte order, aligned one-line values, lines kept within
// 100 columns where the layout allows.

#include <optional>
#include <string>
#include <string_view>

namespace specprobe {

// Texts nesting deeper than this are not formatted, so that rendering stays
// bounded whatever a program under test prints.
inline constexpr int kMaxPrettyDepth = 100;

// The formatted text, ended by a line feed. Several JSON objects (or arrays)
// one after another are formatted one by one. Nothing when the text is not
// JSON or nests deeper than kMaxPrettyDepth.
std::optional<std::string> prettyJSON(std::string_view text);

}  // namespace specprobe
