// The decoder output comparison on two JSON texts split from the input (at
// its first NUL byte). Any pair must be compared without a crash, and a
// tree compared with itself must pass unless it is not a valid expected
// description at all. Aligning the pair for a diff changes no verdict and no
// place, and a pair that passes becomes two equal trees.

#include <string>

#include <nlohmann/json.hpp>

#include "fuzz/fuzz_check.h"
#include "probekit/judge/decoder_compare.h"
#include "probekit/test.h"

namespace {

// The failures a self-comparison may report: the expected tree is malformed
// (it would be a bug in a test case) or nests deeper than the comparison
// descends.
bool allowedSelfFailure(const std::string& failure) {
  return failure.rfind("BUG IN TEST CASE", 0) == 0 ||
         failure.find("is nested too deeply") != std::string::npos ||
         failure.find("in expected output should be a map or a list of maps") != std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto [wantText, haveText] = fuzz::splitAtNul(fuzz::asText(data, size));
  const nlohmann::json want = nlohmann::json::parse(wantText, nullptr, false);
  const nlohmann::json have = nlohmann::json::parse(haveText, nullptr, false);
  if (want.is_discarded()) return 0;

  probekit::Test t;
  t.Path = "valid/fuzz";
  const probekit::Test self = t.CompareJSON(want, want);
  fuzz::check(!self.Failed() || allowedSelfFailure(self.Failure),
              "a tree compared with itself failed: " + self.Failure);

  if (have.is_discarded()) return 0;
  t.IntAsFloat = size % 2 == 1;
  const probekit::Test r = t.CompareJSON(want, have);
  fuzz::check(r.Failed() || !self.Failed() || want != have,
              "a comparison passed where the self-comparison failed");

  nlohmann::json alignedWant = want, alignedHave = have;
  probekit::alignForDiff(alignedWant, alignedHave, t.IntAsFloat);
  const probekit::Test aligned = t.CompareJSON(alignedWant, alignedHave);
  fuzz::check(
      aligned.Failed() == r.Failed() && aligned.Key == r.Key,
      "aligning for a diff changed the verdict: " + r.Failure + "\nbecame: " + aligned.Failure);
  fuzz::check(r.Failed() || alignedWant == alignedHave,
              "a passing pair does not align to equal trees");
  return 0;
}
