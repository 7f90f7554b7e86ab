#pragma once
// Helpers of the decoder output comparison (Test::CompareJSON).

#include <nlohmann/json.hpp>

namespace probekit {

// Prepares a failed decoder test's two descriptions for a text diff: every
// tagged value of have that the judging counts equal to the one at the same
// place of want is replaced by that one (a given "1000000.0" by the expected
// "1e+06", "+00:00" by "Z", with intAsFloat a float 1.0 by an expected
// integer 1). A diff of the two texts then marks only what the judging
// counts as different; want stays as it is.
void alignForDiff(nlohmann::json& want, nlohmann::json& have, bool intAsFloat);

}  // namespace probekit
