#pragma once
// The corpus files of one TOML version, as list and copy hand them out.

#include <string>
#include <vector>

#include "probekit/error.h"
#include "probekit/runner.h"

namespace specprobe {

// Paths relative to the corpus root, ordered by test name, a valid test's
// ".json" right before its ".toml"; the encoder mirror is left out.
probekit::Error getList(const probekit::Runner& r, std::vector<std::string>& files);

// The list as a JSON array, one path per line indented by four spaces.
std::string formatListJSON(const std::vector<std::string>& files);

}  // namespace specprobe
