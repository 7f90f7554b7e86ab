#pragma once
// How the search cuts a document into pieces: lines, and tokens as a TOML
// reader would see them roughly (runs of word characters, runs of blanks,
// UTF-8 sequences, and every other character on its own).

#include <string>
#include <string_view>
#include <vector>

namespace probekit::search {

// The lines of a text, each with its line end ("\n" or "\r\n"); the last
// one may have none.
std::vector<std::string> SplitLines(std::string_view text);

// The tokens of a text, which put together give the text again.
std::vector<std::string> SplitTokens(std::string_view text);

}  // namespace probekit::search
