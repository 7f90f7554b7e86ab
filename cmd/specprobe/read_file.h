#pragma once
// Whole-file reading with the system's messages.

#include <string>

#include "probekit/error.h"

namespace specprobe {

// Reads the file at path into out; the error reads "open PATH: REASON" or
// "read PATH: REASON".
probekit::Error readWholeFile(const std::string& path, std::string& out);

}  // namespace specprobe
