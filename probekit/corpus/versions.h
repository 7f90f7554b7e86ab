#pragma once
// The supported TOML versions and the tests each leaves out.

#include <map>
#include <string>
#include <vector>

namespace probekit {

struct versionSpec {
  std::string inherit;               // another version whose exclusions apply too
  std::vector<std::string> exclude;  // glob patterns of test names left out
};

// Built once, read-only afterwards.
const std::map<std::string, versionSpec>& versions();

}  // namespace probekit
