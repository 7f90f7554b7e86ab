#include "probekit/judge/json_nul.h"

#include <algorithm>

namespace probekit {

std::string NulAfterJSON(std::string_view text) {
  size_t nul = text.find('\0');
  if (nul == std::string_view::npos) return "";
  std::string_view before = text.substr(0, nul);
  size_t line = 1 + static_cast<size_t>(std::count(before.begin(), before.end(), '\n'));
  size_t lineStart = before.rfind('\n');
  size_t column = nul - (lineStart == std::string_view::npos ? 0 : lineStart + 1) + 1;
  return "parse error at line " + std::to_string(line) + ", column " + std::to_string(column) +
         ": syntax error while parsing value - unexpected NUL byte; expected end of input";
}

}  // namespace probekit
