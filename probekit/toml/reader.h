#pragma once
// Our strict TOML reader: exactly the grammar of the chosen TOML version.

#include <string>
#include <string_view>

#include "probekit/error.h"
#include "probekit/toml/value.h"

namespace probekit::toml {

enum class Version { V1_0_0, V1_1_0 };

// Reads a whole document into a table. On failure the error names the line
// (and column) and the problem; out is then unspecified.
Error read(std::string_view document, Version version, Value& out);

}  // namespace probekit::toml
