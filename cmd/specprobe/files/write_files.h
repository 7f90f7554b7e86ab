#pragma once
// Writing files below a destination directory, for the copy command.

#include <string>
#include <string_view>

#include "probekit/error.h"

namespace specprobe {

// True for a relative "/"-separated path that cannot leave the directory it
// is joined to: no leading "/", no empty, "." or ".." component.
bool isContainedPath(std::string_view path);

// Joins a directory and a relative path with "/".
std::string joinPath(std::string_view dir, std::string_view path);

// Creates dir and its missing parents with mode 0777 (less the umask); an
// existing directory is fine.
probekit::Error makeDirs(const std::string& dir);

// Creates or truncates path with the given mode (for new files) and writes
// data into it.
probekit::Error writeFile(const std::string& path, std::string_view data, unsigned mode);

// Creates or replaces the file at path (relative, "/"-separated, contained)
// below the directory dest, creating the directories on the way. Nothing in
// dest is followed when it is a symbolic link: a link where a directory
// belongs is replaced by a new directory, a link where the file belongs by a
// new regular file, and whatever the link pointed to is left alone. dest
// itself is the caller's to choose and may be a link. Messages name the
// joined path, as makeDirs and writeFile do.
probekit::Error writeFileBelow(const std::string& dest, std::string_view path,
                               std::string_view data, unsigned mode);

}  // namespace specprobe
