#pragma once
// The files of a corpus directory, read from disk when a test needs them:
// what a name is is looked at first, and only a regular file is opened, so
// that a FIFO or a device under a test's name is never opened.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "probekit/error.h"

namespace probekit {

// The most a test file of a directory may hold: as much as specprobe reads
// of one output stream of a program. A test document anywhere near it is
// already far beyond any real one.
inline constexpr uint64_t kMaxTestFile = uint64_t{16} << 20;

// "PATH: 31457280 bytes, more than a test file may hold (16777216)".
Error TooLargeError(const std::string& path, uint64_t size);

// Reads the regular file at path whole. A symbolic link at path is not
// followed (callers pass a path without links); anything but a regular file,
// and a file larger than kMaxTestFile, is an error that names path.
Error ReadDiskFile(const std::string& path, std::string& out);

// The same, handing the file to piece a part at a time after size has been
// told its length; a file that changes its length while read is an error.
Error StreamDiskFile(const std::string& path, const std::function<void(uint64_t)>& size,
                     const std::function<void(std::string_view)>& piece);

}  // namespace probekit
