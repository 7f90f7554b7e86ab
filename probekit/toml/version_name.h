#pragma once
// TOML version names as the reference tools take them.

#include <string_view>

#include "probekit/toml/reader.h"

namespace probekit::toml {

// "1.0.0" or "1.0" (also "" and "latest"), "1.1.0" or "1.1"; false for others.
bool versionFromName(std::string_view name, Version& out);

}  // namespace probekit::toml
