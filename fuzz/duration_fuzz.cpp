// The duration reader and writer: a text read as a duration writes out as
// a text that reads back as the same duration, and so does every count of
// nanoseconds taken from the input's first eight bytes.

#include <cstring>
#include <string>

#include "fuzz/fuzz_check.h"
#include "probekit/text/duration.h"

namespace {

using probekit::Duration;

void checkReadsBack(Duration d) {
  const std::string text = probekit::durationText(d);
  Duration back{0};
  const probekit::Error err = probekit::parseDuration(text, back);
  fuzz::check(!err, "durationText(" + std::to_string(d.count()) + ") = \"" + text +
                        "\" does not read back: " + err.text());
  fuzz::check(back == d, "durationText(" + std::to_string(d.count()) + ") = \"" + text +
                             "\" reads back as " + std::to_string(back.count()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Duration d{0};
  if (!probekit::parseDuration(fuzz::asText(data, size), d)) checkReadsBack(d);
  if (size >= 8) {
    int64_t n = 0;
    std::memcpy(&n, data, sizeof n);
    checkReadsBack(Duration(n));
  }
  return 0;
}
