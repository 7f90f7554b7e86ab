/*
 * Cuts texts at a byte limit without splitting a UTF-8 sequence, and notes how many bytes were
 * left out.
 */
#include "probekit/text/cut_text.h"

namespace probekit {

size_t CutPoint(std::string_view text, size_t max) {
  if (text.size() <= max) return text.size();
  size_t cut = max;
  // Steps back over at most three continuation bytes (10xxxxxx), so the cut lands on a sequence's
  // lead byte.
  for (int back = 0; back < 3 && cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80;
       ++back)
    --cut;
  return cut;
}

std::string CutText(std::string_view text, size_t max, std::string_view before,
                    std::string_view after) {
  if (text.size() <= max) return std::string(text);
  size_t cut = CutPoint(text, max);
  std::string out(text.substr(0, cut));
  out += before;
  out += std::to_string(text.size() - cut);
  out += after;
  return out;
}

}  // namespace probekit
