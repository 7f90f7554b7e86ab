#pragma once
// What the build fixed: the release version and the build's properties.

#include <string>

namespace specprobe {

// "v2.1.0", set in one place: the project version of the build.
const char* versionString();

// "specprobe v2.1.0; GNU 12.2.0 linux/amd64; race=false; ffi=false"
std::string versionLine();

// One "keyword<TAB>value" line per item of the build record.
std::string buildRecord(const std::string& programPath);

}  // namespace specprobe
