#pragma once
// The JSON reader takes a NUL byte for the end of its input, so "{}\0junk"
// would read as "{}". A NUL inside a string or between tokens is already an
// error of the reader; what remains is a NUL after a complete value, which
// every caller must refuse itself.

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "probekit/error.h"

namespace probekit {

// Reads one whole JSON value, a NUL after it refused; the error holds the
// reader's message, cut to a few hundred bytes.
Error ParseJSON(std::string_view text, nlohmann::json& out);

// For a text the reader accepted: "" when it holds no NUL byte, otherwise the
// error for the first one, in the reader's own words:
// "parse error at line 1, column 3: syntax error while parsing value -
// unexpected NUL byte; expected end of input".
std::string NulAfterJSON(std::string_view text);

}  // namespace probekit
