#pragma once
// The shape of a finding: its document or tree with names and literal values
// blanked out, so that findings that differ only in those count as one.
// What tends to matter for a fault stays: the kind of a literal (an
// integer, a float, a boolean, a date-time), the form of a word that is no
// literal (01 is not 1__2),
// the kinds of characters in a string or key (letters, blanks, quotes,
// escapes, control and non-ASCII characters), the type of a value in a tree
// (a float is not an integer), line ends, and the structure.

#include <string>
#include <string_view>

#include "probekit/toml/reader.h"
#include "probekit/toml/value.h"

namespace probekit::search {

std::string DocumentShape(std::string_view doc, toml::Version version);
std::string TreeShape(const toml::Value& tree);

}  // namespace probekit::search
