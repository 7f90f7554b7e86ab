#pragma once
// Our strict TOML reader: exactly the grammar of the chosen TOML version.

#include <string>
#include <string_view>

#include "probekit/error.h"
#include "probekit/toml/value.h"

namespace probekit::toml {

enum class Version { V1_0_0, V1_1_0 };

struct ReadOptions {
  // Integers beyond 64 bits are kept exactly (Value::wideInteger) instead of
  // being an error: TOML 1.1.0 leaves the size of integers to the
  // implementation, and 1.0.0 asks for an error only where one cannot be
  // represented.
  bool wideIntegers = false;
};

// Reads a whole document into a table. On failure the error names the line
// (and column) and the problem; out is then unspecified.
Error read(std::string_view document, Version version, Value& out);
Error read(std::string_view document, Version version, Value& out, const ReadOptions& options);

}  // namespace probekit::toml
