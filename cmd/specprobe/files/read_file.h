#pragma once
// Whole-file reading with the system's messages.

#include <cstddef>
#include <string>

#include "probekit/error.h"

namespace specprobe {

// Reads the file at path into out; the error reads "open PATH: REASON" or
// "read PATH: REASON". A file longer than maxBytes is refused, so that a
// wrong path such as /dev/zero cannot exhaust memory.
probekit::Error readWholeFile(const std::string& path, std::string& out, size_t maxBytes);

}  // namespace specprobe
