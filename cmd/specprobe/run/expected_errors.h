#pragma once
// The -errors file: test name -> text that the decoder's output must contain.

#include <map>
#include <string>
#include <string_view>

#include "probekit/error.h"

namespace specprobe {

using ErrorMap = std::map<std::string, std::string>;

// A name ending in ".json" is read as one JSON object of strings, any other
// name as a TOML (1.1.0) document whose top-level values are all strings.
probekit::Error readExpectedErrors(const std::string& path, ErrorMap& out);

// The same for a document already read; the name decides the format.
probekit::Error parseExpectedErrors(const std::string& path, std::string_view document,
                                    ErrorMap& out);

}  // namespace specprobe
