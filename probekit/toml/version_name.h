#pragma once
// TOML version names as the reference tools take them.

#include <string_view>

#include "probekit/toml/reader.h"

namespace probekit::toml {

// "1.0.0" or "1.0" (also "" and "latest"), "1.1.0" or "1.1"; false for others.
bool versionFromName(std::string_view name, Version& out);

// The command line of a reference tool: only the version flag, written
// -toml=V, -toml V, --toml=V or --toml V. False for anything else.
bool versionFromArgs(int argc, const char* const* argv, Version& out);

}  // namespace probekit::toml
