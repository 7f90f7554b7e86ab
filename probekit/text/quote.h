#pragma once
// The quoted form of texts used in messages (what %q writes).

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace probekit {

// "..." with \" \\ \a \b \f \n \r \t \v, \xNN for other control bytes, DEL
// and invalid UTF-8, \uNNNN / \UNNNNNNNN for non-printable characters.
std::string quote(std::string_view s);

// The quoted form of at most the first max bytes of s (cut before a UTF-8
// sequence), followed by a note of the rest when s is longer:
// "abc"... (12345 more bytes). For texts from outside that a message names.
std::string quoteCut(std::string_view s, size_t max = 200);

// The text for a terminal: characters that would make it do something
// rather than show them (control characters other than line feed and tab,
// DEL, C1 controls, the bidirectional controls) and bytes that are not valid
// UTF-8 are written as in quote (\r, \x1b, \u202e, \xff); everything else,
// backslashes included, is left as it is.
std::string escapeControls(std::string_view s);

// [ "a" "b" ]: the quoted texts separated by single spaces inside brackets.
std::string quoteList(const std::vector<std::string>& list);

// The same with each text cut as quoteCut cuts it, and at most maxItems of
// them: ["a" "b" ... and 5 more].
std::string quoteListCut(const std::vector<std::string>& list, size_t max = 200,
                         size_t maxItems = 100);

// A 64-bit float as %v writes it: shortest round-trip digits, plain notation
// for decimal exponents -4..5, else "1e+06"; "+Inf", "-Inf", "NaN", "-0".
std::string formatFloat(double f);

}  // namespace probekit
