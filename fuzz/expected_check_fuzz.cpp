// The check of expected descriptions that a test directory brings
// (-corpus): it never crashes, also on JSON nested far deeper than the
// judge reads, and a description it accepts is one the judge can compare
// with: a JSON object within the judge's limits.

#include <string>

#include <nlohmann/json.hpp>

#include "fuzz/fuzz_check.h"
#include "probekit/judge/expected_check.h"
#include "probekit/process/memory_budget.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = fuzz::asText(data, size);
  if (probekit::CheckDescription(text)) return 0;
  fuzz::check(probekit::ShapeOf(text, false).depth <= probekit::kJudgeDepth,
              "a description deeper than the judge reads was accepted");
  const nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
  fuzz::check(j.is_object(), "a description that is not a JSON object was accepted");
  return 0;
}
