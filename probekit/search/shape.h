#pragma once
// The shape of a finding: its document or tree with names and literal values
// blanked out, so that findings that differ only in those count as one.
// What tends to matter for a fault stays: the form of a number (1e5 and
// 2e7 are alike, 1e5 and 1.5 are not), the kinds of characters in a string
// or key (letters, blanks, quotes, escapes, control and non-ASCII
// characters), line ends, and the structure around them.

#include <string>
#include <string_view>

#include "probekit/toml/value.h"

namespace probekit::search {

std::string DocumentShape(std::string_view doc);
std::string TreeShape(const toml::Value& tree);

}  // namespace probekit::search
