#pragma once
// Reduction of a finding to a local minimum that still gives it: a document
// by lines, arrays and inline tables replaced by one of their values,
// tokens, simpler literals (simplify.h), then bytes; a value tree by
// dropping members and elements, taking out levels of nesting, simpler
// values and shortening strings and keys.

#include <cstddef>
#include <functional>
#include <string>

#include "probekit/toml/reader.h"
#include "probekit/toml/value.h"

namespace probekit::search {

struct ReduceLimits {
  size_t maxTrials = 3000;
  // The version whose literals a document's are read as.
  toml::Version version = toml::Version::V1_0_0;
  // Checked before every trial: the run is ending, keep what we have.
  std::function<bool()> stop;
};

struct Reduced {
  size_t trials = 0;
  // A local minimum was reached: no single step of the last pass helped.
  bool complete = false;
};

// Whether a candidate still gives the finding.
using DocumentCheck = std::function<bool(const std::string&)>;
using TreeCheck = std::function<bool(const toml::Value&)>;

// Reduces doc in place; it keeps the finding at every step.
Reduced ReduceDocument(std::string& doc, const DocumentCheck& check, const ReduceLimits& limits);

// Reduces tree in place; it keeps the finding at every step.
Reduced ReduceTree(toml::Value& tree, const TreeCheck& check, const ReduceLimits& limits);

}  // namespace probekit::search
