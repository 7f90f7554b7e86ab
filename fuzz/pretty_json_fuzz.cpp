// The pretty-printer of the detailed report: whatever it formats must read
// back as the JSON values of its input, in the same order.

#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cmd/specprobe/reports/pretty_json.h"
#include "fuzz/fuzz_check.h"

namespace {

using nlohmann::json;

// The values of a text that holds JSON texts one after another; false when
// some part is not JSON.
bool readAll(std::string_view text, std::vector<json>& out) {
  std::istringstream in{std::string(text)};
  try {
    for (;;) {
      in >> std::ws;
      if (in.peek() == std::char_traits<char>::eof()) return true;
      json v;
      in >> v;
      out.push_back(std::move(v));
    }
  } catch (const json::exception&) {
    return false;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input = fuzz::asText(data, size);
  const std::optional<std::string> pretty = specprobe::prettyJSON(input);
  if (!pretty) return 0;

  std::vector<json> want, have;
  fuzz::check(readAll(input, want), "formatted a text that is not JSON");
  fuzz::check(readAll(*pretty, have), "the formatted text is not JSON:\n" + *pretty);
  fuzz::check(want == have, "the formatted text holds other values:\n" + *pretty);
  fuzz::check(pretty->back() == '\n', "the formatted text does not end in a line feed");
  return 0;
}
