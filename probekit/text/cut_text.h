#pragma once
// Cutting long texts (a program's output, a reader's message) for records and
// reports.

#include <cstddef>
#include <string>
#include <string_view>

namespace probekit {

// The text itself when it holds at most max bytes. Otherwise its start, cut
// before a UTF-8 sequence rather than inside one (so at most three bytes
// short of max), followed by before + the number of bytes left out + after:
// CutText(s, 300, "... (", " more bytes)").
// Where CutText cuts: text.size() when it holds at most max bytes, else at
// most max, before a UTF-8 sequence rather than inside one.
size_t CutPoint(std::string_view text, size_t max);

std::string CutText(std::string_view text, size_t max, std::string_view before,
                    std::string_view after);

}  // namespace probekit
