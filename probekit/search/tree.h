#pragma once
// Random value trees for encoders: keys that need quoting, strings with every
// control character, floats and integers at their limits, arrays of tables
// inside arrays and inline tables, empty tables, deep nesting, date-times
// with nanoseconds. Every tree is one that TOML can hold and the JSON
// description can carry.

#include "probekit/search/literals.h"
#include "probekit/search/random.h"
#include "probekit/toml/value.h"

namespace probekit::search {

toml::Value GenerateTree(Random& rng, const Syntax& syntax);

// Whether the JSON description of a tree means that tree: no table holds
// exactly the keys "type" and "value" (it would read as a tagged value).
bool Describable(const toml::Value& tree);

}  // namespace probekit::search
