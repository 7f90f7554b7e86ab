/*
 * Holds the supported TOML versions, each with the glob patterns of the test names it leaves out.
 * Callers read them through versions(), which hands back a reference to one shared, constant map.
 */
#include "probekit/corpus/versions.h"

namespace probekit {

// The static local is built on the first call, once even when first calls race, and every later
// call returns that same map.
const std::map<std::string, versionSpec>& versions() {
  // Each version drops the other version's specification examples and the
  // tests whose verdict differs between the versions.
  static const std::map<std::string, versionSpec> table = {
      {"1.0.0",
       {"",
        {"valid/spec-1.1.0/*", "invalid/spec-1.1.0/*", "valid/string/escape-esc",
         "valid/string/hex-escape", "invalid/string/bad-hex-esc", "valid/datetime/no-seconds",
         "valid/inline-table/newline", "valid/inline-table/newline-comment",
         "invalid/control/multi-cr", "invalid/control/rawmulti-cr"}}},
      {"1.1.0",
       {"",
        {"valid/spec-1.0.0/*", "invalid/spec-1.0.0/*", "invalid/datetime/no-secs",
         "invalid/local-time/no-secs", "invalid/local-datetime/no-secs",
         "invalid/string/basic-byte-escapes", "invalid/inline-table/trailing-comma",
         "invalid/inline-table/linebreak-01", "invalid/inline-table/linebreak-02",
         "invalid/inline-table/linebreak-03", "invalid/inline-table/linebreak-04"}}},
  };
  return table;
}

}  // namespace probekit
