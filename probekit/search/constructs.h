#pragma once
// The constructs that a document or a value tree uses: the kinds and forms
// of its values, strings and keys, its headers, inline tables and arrays,
// comments and line ends. A finding reduced to a document that uses a set
// of constructs may explain any document that uses them all; a document
// that no finding explains is likely to show another fault.

#include <cstdint>
#include <string>
#include <string_view>

#include "probekit/toml/reader.h"
#include "probekit/toml/value.h"

namespace probekit::search {

// A set of constructs, one bit each (documents and trees have their own).
using Constructs = uint64_t;

Constructs DocumentConstructs(std::string_view doc, toml::Version version);
Constructs TreeConstructs(const toml::Value& tree);

// The names of the constructs of a document or of a tree, in a fixed order,
// joined by ", ": "bare key, offset date-time".
std::string DocumentConstructNames(Constructs c);
std::string TreeConstructNames(Constructs c);

// Whether a document that uses doc may show the finding whose reduced
// document uses finding: it uses every construct of the finding.
inline bool Explains(Constructs finding, Constructs doc) {
  return (finding & ~doc) == 0;
}

}  // namespace probekit::search
