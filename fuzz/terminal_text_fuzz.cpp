// What a program prints, made safe for the terminal: escapeControls must
// leave no character that drives a terminal and no byte that is not UTF-8,
// and must leave a text without them as it is.

#include <string>

#include "fuzz/fuzz_check.h"
#include "probekit/text/quote.h"
#include "probekit/toml/utf8.h"

namespace {

bool drivesTerminal(char32_t c) {
  if (c == '\n' || c == '\t') return false;
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F ||
         (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// True when text is UTF-8 throughout and holds no such character.
bool safe(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    char32_t c = 0;
    int n = probekit::toml::decodeUtf8(text, i, c);
    if (n <= 0 || drivesTerminal(c)) return false;
    i += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text = fuzz::asText(data, size);
  std::string shown = probekit::escapeControls(text);
  fuzz::check(safe(shown), "a control or a stray byte is left");
  if (safe(text)) fuzz::check(shown == text, "a text without controls was changed");
  return 0;
}
