#pragma once
// Writes a TOML tree as a TOML document that our reader reads back as the
// same tree (for the version given).

#include <string>

#include "probekit/toml/reader.h"
#include "probekit/toml/value.h"

namespace probekit::toml {

std::string write(const Value& root, Version version);

}  // namespace probekit::toml
