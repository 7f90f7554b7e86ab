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

inline bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}
inline bool IsLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Whether c belongs to a bare word: a bare key, a number, a boolean or a
// date-time as written.
bool IsWordChar(char c);

// Whether the text at doc[at] makes what stands before it a key: an equals
// sign or a dot, or for a name the end of a header.
bool KeyFollows(std::string_view doc, size_t at, bool name);

// Whether doc[at] stands in a table header: its line begins with '[' and
// holds no '=' before it. (A line of a multi-line array that begins with
// '[' passes too.)
bool InHeader(std::string_view doc, size_t at);

// A TOML string that opens at doc[at] (with ' or "): where its text lies
// and where it ends, past the closing delimiter or where it breaks off (a
// one-line string at the line end, a multi-line one at the end of doc).
struct StringSpan {
  size_t open = 1;  // length of the delimiter
  size_t textEnd = 0, end = 0;
};
StringSpan StringAt(std::string_view doc, size_t at);

// The [...] and {...} of a document that open and close at one level,
// outside strings and comments, in the order of their opening brackets:
// the offsets of the two brackets.
struct BracketSpan {
  size_t open = 0, close = 0;
};
std::vector<BracketSpan> BracketSpans(std::string_view doc);

// What a bracket span holds, cut at the commas of its own level: each
// item's offsets, trimmed of blanks and line ends, and where its value
// begins (after the key of a key/value in {...}).
struct SpanItem {
  size_t begin = 0, end = 0, value = 0;
};
std::vector<SpanItem> SpanItems(std::string_view doc, const BracketSpan& span);

}  // namespace probekit::search
