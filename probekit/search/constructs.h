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

// The constructs of a reduced document or tree that a later one must use
// to be explained by it: all but those that a reduction brings in itself
// (a bare key in place of a quoted one, an empty key, string, array or
// table, the integer 1 in place of another value).
Constructs DocumentConstructsToExplain(Constructs reduced);
Constructs TreeConstructsToExplain(Constructs reduced);

// Whether a document that uses doc may show the finding whose reduced
// document needs finding (constructs to explain): it uses them all. A
// date-time uses a date and a time, so a finding reduced to a date
// explains a document with a date-time.
inline bool Explains(Constructs finding, Constructs doc) {
  return (finding & ~doc) == 0;
}

}  // namespace probekit::search
