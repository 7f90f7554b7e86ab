/*
 * Shortens an over-long text and appends the count of dropped bytes, placed between before and
 * after.
 */
#include "probekit/cut_text.h"

namespace probekit {

std::string CutText(std::string_view text, size_t max, std::string_view before,
                    std::string_view after) {
  if (text.size() <= max) return std::string(text);
  size_t cut = max;
  // Backs up past at most three UTF-8 continuation bytes, so the cut lands on the start of a
  // character rather than inside one.
  for (int back = 0; back < 3 && cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80;
       ++back)
    --cut;
  std::string out(text.substr(0, cut));
  out += before;
  out += std::to_string(text.size() - cut);
  out += after;
  return out;
}

}  // namespace probekit
