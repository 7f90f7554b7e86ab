/*
 * Maps a version name, or a command line that holds only version flags, to a Version; a later flag
 * overrides an earlier one.
 */
#include "probekit/toml/version_name.h"

namespace probekit::toml {

bool versionFromName(std::string_view name, Version& out) {
  if (name == "1.0.0" || name == "1.0" || name == "" || name == "latest") {
    out = Version::V1_0_0;
    return true;
  }
  if (name == "1.1.0" || name == "1.1") {
    out = Version::V1_1_0;
    return true;
  }
  return false;
}

bool versionFromArgs(int argc, const char* const* argv, Version& out) {
  for (int i = 1; i < argc; i++) {
    std::string_view arg = argv[i];
    // Drops one dash so that --toml and -toml are checked alike. A final -toml with no value falls
    // to the else branch and fails.
    if (arg.substr(0, 2) == "--") arg.remove_prefix(1);
    if (arg == "-toml" && i + 1 < argc) {
      if (!versionFromName(argv[++i], out)) return false;
    } else if (arg.substr(0, 6) != "-toml=" || !versionFromName(arg.substr(6), out)) {
      return false;
    }
  }
  return true;
}

}  // namespace probekit::toml
