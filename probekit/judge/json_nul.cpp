/*
 * Parses one JSON value with nlohmann::json and then refuses a NUL byte after it, with a message
 * in the parser's own wording that gives the line and column. Parser exceptions become errors with
 * their bracketed tag removed and their length cut.
 */
#include "probekit/judge/json_nul.h"

#include <algorithm>

#include "probekit/text/cut_text.h"

namespace probekit {

Error ParseJSON(std::string_view text, nlohmann::json& out) {
  try {
    out = nlohmann::json::parse(text);
    // The parse has succeeded here, so any NUL lies after the complete value; out is already
    // assigned even when an error is returned.
    std::string nul = NulAfterJSON(text);
    return nul.empty() ? Error() : Error(nul);
  } catch (const nlohmann::json::exception& e) {
    // Drop the library's "[json.exception.parse_error.101] " tag.
    std::string msg = e.what();
    if (!msg.empty() && msg[0] == '[') {
      // When there is no "] " the message is kept whole.
      const size_t end = msg.find("] ");
      if (end != std::string::npos) msg.erase(0, end + 2);
    }
    // The message quotes the token it stopped at, which may be megabytes.
    return Error(CutText(msg, 300, "... (", " more bytes)"));
  }
}

std::string NulAfterJSON(std::string_view text) {
  size_t nul = text.find('\0');
  if (nul == std::string_view::npos) return "";
  std::string_view before = text.substr(0, nul);
  size_t line = 1 + static_cast<size_t>(std::count(before.begin(), before.end(), '\n'));
  size_t lineStart = before.rfind('\n');
  // Columns count bytes from 1 after the last newline: for "{}\0" lineStart is npos, giving 2 - 0
  // + 1 = 3; for "{}\n \0" it gives 4 - 3 + 1 = 2.
  size_t column = nul - (lineStart == std::string_view::npos ? 0 : lineStart + 1) + 1;
  return "parse error at line " + std::to_string(line) + ", column " + std::to_string(column) +
         ": syntax error while parsing value - unexpected NUL byte; expected end of input";
}

}  // namespace probekit
