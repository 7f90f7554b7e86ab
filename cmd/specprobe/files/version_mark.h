#pragma once
// The TOML version that a directory of tests is for: fuzz -out writes it
// beside the findings, and -corpus reads the directory by it, so that the
// findings of "fuzz -toml 1.1" are not judged as TOML 1.0.0.

#include <string>

#include "probekit/error.h"

namespace specprobe {

// The mark's name in the directory; the corpus reader leaves out names
// that begin with ".".
inline constexpr const char* kVersionMark = ".toml-version";

// The version marked in dir ("1.0.0" or "1.1.0"), or "" when dir has no
// mark. A mark that is not a regular file or holds anything else is an
// error.
probekit::Error readVersionMark(const std::string& dir, std::string& version);

// Marks dir as holding tests of version, replacing a link rather than
// writing through it.
probekit::Error writeVersionMark(const std::string& dir, const std::string& version);

// For -corpus DIR: the version to run, from the mark of dir when -toml was
// not given (versionGiven false); an error when -toml names another version
// than the mark. version is the settled version of -toml or its default.
probekit::Error useVersionMark(const std::string& dir, bool versionGiven, std::string& version);

}  // namespace specprobe
