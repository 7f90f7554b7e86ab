#include "cmd/specprobe/files/version_mark.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace specprobe {
namespace {

// A directory of tests read by -corpus runs as the version of its mark when
// -toml is not given, and refuses another.
TEST(VersionMark, ChoosesTheVersionOrRefusesAnother) {
  char tmpl[] = "/tmp/specprobe-mark-XXXXXX";
  const std::string dir = mkdtemp(tmpl);
  struct Case {
    const char* mark;  // null: none
    bool given;
    const char* version;
    const char* want;  // the version, or the start of the error
  };
  const Case cases[] = {
      {nullptr, false, "1.0.0", "1.0.0"},  {"1.1.0\n", false, "1.0.0", "1.1.0"},
      {"1.1.0\n", true, "1.1.0", "1.1.0"}, {"1.1.0\n", true, "1.0.0", "error: "},
      {"1.0.0", false, "1.0.0", "1.0.0"},  {"2.0\n", false, "1.0.0", "error: "},
  };
  for (const Case& c : cases) {
    std::remove((dir + "/.toml-version").c_str());
    if (c.mark) std::ofstream(dir + "/.toml-version") << c.mark;
    std::string version = c.version;
    const probekit::Error err = useVersionMark(dir, c.given, version);
    EXPECT_EQ(err ? "error: " : version, c.want) << (c.mark ? c.mark : "no mark") << err.text();
  }
  std::system(("rm -rf '" + dir + "'").c_str());
}

}  // namespace
}  // namespace specprobe
