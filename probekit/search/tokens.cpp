/*
 * Cuts TOML text into lines and tokens and finds strings, bracket pairs and their comma-separated
 * items by byte offset, without parsing values. StringAt alone knows string delimiters and
 * escapes. BracketSpans and SpanItems call it to step over strings and also skip '#' comments, so
 * brackets, commas and equals signs inside either are ignored.
 */
#include "probekit/search/tokens.h"

#include <algorithm>

namespace probekit::search {

namespace {

// Characters of one class run together into one token; class 3 and above
// stands alone.
int charClass(unsigned char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
      c == '-' || c == '+' || c == '.' || c == ':')
    return 0;
  if (c == ' ' || c == '\t') return 1;
  if (c >= 0x80) return 2;
  return 3;
}

}  // namespace

bool IsWordChar(char c) {
  return charClass(c) == 0;
}

// Blanks are skipped first: in "a . b = 1" with at just after a, the dot is found and a counts as
// a key.
bool KeyFollows(std::string_view doc, size_t at, bool name) {
  while (at < doc.size() && (doc[at] == ' ' || doc[at] == '\t')) ++at;
  return at < doc.size() && (doc[at] == '=' || doc[at] == '.' || (name && doc[at] == ']'));
}

bool InHeader(std::string_view doc, size_t at) {
  size_t start = doc.rfind('\n', at == 0 ? 0 : at - 1);
  start = start == std::string_view::npos ? 0 : start + 1;
  while (start < at && (doc[start] == ' ' || doc[start] == '\t')) ++start;
  // Example: in "[a.b]" at 3 the line starts with '[' and "[a." holds no '=', so the result is
  // true. In "x = [1" at 5 the line starts with x, so it is false.
  return start < doc.size() && doc[start] == '[' &&
         doc.substr(start, at - start).find('=') == std::string_view::npos;
}

std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    end = end == std::string_view::npos ? text.size() : end + 1;
    out.emplace_back(text.substr(start, end - start));
    start = end;
  }
  return out;
}

std::vector<std::string> SplitTokens(std::string_view text) {
  std::vector<std::string> out;
  for (size_t i = 0; i < text.size();) {
    const int cls = charClass(text[i]);
    // Example: "a = 1" gives a, blank, =, blank, 1; a byte of class 3 never joins a run.
    size_t j = i + 1;
    // A UTF-8 sequence stays whole: its lead byte and continuation bytes.
    if (cls == 2) {
      while (j < text.size() && (static_cast<unsigned char>(text[j]) & 0xC0) == 0x80) ++j;
    } else if (cls < 3) {
      while (j < text.size() && charClass(text[j]) == cls) ++j;
    }
    out.emplace_back(text.substr(i, j - i));
    i = j;
  }
  return out;
}

StringSpan StringAt(std::string_view doc, size_t at) {
  const char q = doc[at];
  StringSpan s;
  s.open = doc.compare(at, 3, std::string(3, q)) == 0 ? 3 : 1;
  size_t i = at + s.open;
  while (i < doc.size()) {
    // Only basic strings have escapes: a backslash skips the next byte, so an escaped quote does
    // not close. The jump can pass doc.size(), hence the min below.
    if (q == '"' && doc[i] == '\\') {
      i += 2;
      continue;
    }
    if (s.open == 1 && doc[i] == '\n') break;
    if (doc[i] == q && (s.open == 1 || doc.compare(i, 3, std::string(3, q)) == 0)) {
      size_t end = i + s.open;
      // Up to two quotes right before the closing delimiter are text.
      while (s.open == 3 && end < doc.size() && doc[end] == q && end - i < 5) ++end;
      s.textEnd = end - s.open;
      s.end = end;
      return s;
    }
    ++i;
  }
  s.textEnd = s.end = std::min(i, doc.size());
  return s;
}

std::vector<BracketSpan> BracketSpans(std::string_view doc) {
  std::vector<BracketSpan> spans;
  std::vector<size_t> open;
  for (size_t i = 0; i < doc.size();) {
    const char c = doc[i];
    if (c == '"' || c == '\'') {
      i = std::max(StringAt(doc, i).end, i + 1);
      continue;
    }
    if (c == '#') {
      while (i < doc.size() && doc[i] != '\n') ++i;
      continue;
    }
    if (c == '[' || c == '{') {
      spans.push_back({i, 0});
      open.push_back(spans.size() - 1);
    } else if ((c == ']' || c == '}') && !open.empty()) {
      BracketSpan& s = spans[open.back()];
      open.pop_back();
      // A mismatched pair such as [ } keeps close 0, the mark of an unclosed span, and is dropped
      // below; a closer with nothing open is ignored.
      if (doc[s.open] == (c == ']' ? '[' : '{')) s.close = i;
    }
    ++i;
  }
  std::vector<BracketSpan> closed;
  for (const BracketSpan& s : spans)
    if (s.close != 0) closed.push_back(s);
  return closed;
}

std::vector<SpanItem> SpanItems(std::string_view doc, const BracketSpan& span) {
  const bool table = doc[span.open] == '{';
  std::vector<SpanItem> items;
  size_t start = span.open + 1, value = start;
  int depth = 0;
  auto add = [&](size_t end) {
    constexpr std::string_view kBlank = " \t\r\n";
    const std::string_view text = doc.substr(start, end - start);
    const size_t first = text.find_first_not_of(kBlank);
    if (first == std::string_view::npos) return;
    const size_t last = text.find_last_not_of(kBlank);
    const std::string_view v = doc.substr(value, end - value);
    // Blank items, as after a trailing comma or in [], add nothing. Example: "{a = 1, b = [2, 3]}"
    // gives items 1 to 6 with value 5 and 8 to 18 with value 12.
    items.push_back({start + first, start + last + 1, value + v.find_first_not_of(kBlank)});
  };
  for (size_t i = start; i < span.close;) {
    const char c = doc[i];
    if (c == '"' || c == '\'') {
      i = std::max(StringAt(doc, i).end, i + 1);
      continue;
    }
    if (c == '#') {
      while (i < span.close && doc[i] != '\n') ++i;
      continue;
    }
    // Nested brackets of either kind raise depth, so commas and '=' inside them neither cut nor
    // key the outer item.
    if (c == '[' || c == '{') ++depth;
    if (c == ']' || c == '}') --depth;
    if (depth == 0 && c == '=' && table && value == start) value = i + 1;
    if (depth == 0 && c == ',') {
      add(i);
      start = value = i + 1;
    }
    ++i;
  }
  add(span.close);
  return items;
}

}  // namespace probekit::search
