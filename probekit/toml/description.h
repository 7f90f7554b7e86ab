#pragma once
// The JSON description of a TOML tree: tables as objects, arrays as arrays,
// every scalar as {"type": ..., "value": "..."}. The reference decoder writes
// it, the reference encoder reads it.

#include <nlohmann/json.hpp>

#include "probekit/error.h"
#include "probekit/toml/value.h"

namespace probekit::toml {

nlohmann::json toDescription(const Value& root);

// Reads a description whose root is an object. Arrays whose elements are
// all tables become arrays of tables.
Error fromDescription(const nlohmann::json& description, Value& out);

}  // namespace probekit::toml
