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

}  // namespace probekit::toml
