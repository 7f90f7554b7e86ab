#pragma once
// The fake programs under test of the end-to-end cases, which the unit tests
// of the process runner use too.

#include <string>

namespace probekit::testing_fakes {

inline std::string fake(const std::string& name) {
  return std::string(E2E_DIR) + "/fake/" + name;
}

}  // namespace probekit::testing_fakes
