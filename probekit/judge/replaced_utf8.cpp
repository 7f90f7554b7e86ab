/*
 * Decides whether input that is not well-formed UTF-8 has a TOML 1.1.0 reading with U+FFFD, and
 * judges a test's output against that reading. The output must pass the judgeability limits, parse
 * as JSON and compare equal to the description.
 */
#include "probekit/judge/replaced_utf8.h"

#include <string>

#include "probekit/judge/json_nul.h"
#include "probekit/process/memory_budget.h"
#include "probekit/test.h"
#include "probekit/toml/description.h"
#include "probekit/toml/reader.h"
#include "probekit/toml/utf8.h"

namespace probekit {

bool ReplacedUtf8Description(std::string_view input, nlohmann::json& description) {
  // Well-formed input has no replaced reading, so it is refused without being read.
  if (toml::findInvalidUtf8(input) == std::string_view::npos) return false;
  toml::Value tree;
  // A non-false result from read means the replaced document did not read as TOML 1.1.0, so there
  // is nothing to accept.
  if (toml::read(toml::replaceIllFormedUtf8(input), toml::Version::V1_1_0, tree)) return false;
  description = toml::toDescription(tree);
  return true;
}

Test Test::judgeReplacedUtf8(const nlohmann::json& description) const {
  Test t = *this;
  nlohmann::json have;
  std::string why;
  if (Error err = CheckJudgeable(t.Output, /*toml=*/false)) {
    why = err.text();
  } else if (Error err = ParseJSON(t.Output, have)) {
    why = "the answer is not JSON: " + err.text();
  } else {
    Test compared = t.CompareJSON(description, have);
    // On a match the unchanged copy is returned with no Failure set, which is a pass.
    if (!compared.Failed()) return t;
    // The key of the difference is kept so the failure points at it.
    t.Key = compared.Key;
    why = compared.Failure;
  }
  t.Failure =
      "Expected an error, or the document read with U+FFFD in place of its ill-formed UTF-8 "
      "(TOML 1.1.0 allows either), but the answer is neither:\n  " +
      why + "\n  The document read with U+FFFD: " + description.dump();
  return t;
}

}  // namespace probekit
