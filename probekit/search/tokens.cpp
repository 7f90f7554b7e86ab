#include "probekit/search/tokens.h"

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

}  // namespace probekit::search
