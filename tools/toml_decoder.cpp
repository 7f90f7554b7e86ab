// Reference decoder: TOML on stdin, its JSON description on stdout.
//
//   specprobe-toml-decoder [-toml=1.0.0|1.1.0]
//
// Exits 0 with the description, 1 with the reader's message on stderr when
// the document is not valid TOML of that version, 2 on a usage error.

#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>

#include "probekit/toml/description.h"
#include "probekit/toml/reader.h"
#include "probekit/toml/version_name.h"

namespace {

bool parseArgs(int argc, char** argv, probekit::toml::Version& version) {
  for (int i = 1; i < argc; i++) {
    std::string_view arg = argv[i];
    if (arg.substr(0, 2) == "--") arg.remove_prefix(1);
    if (arg.substr(0, 6) != "-toml=" || !probekit::toml::versionFromName(arg.substr(6), version)) {
      std::fprintf(stderr, "usage: %s [-toml=1.0.0|1.1.0]\n", argv[0]);
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  probekit::toml::Version version = probekit::toml::Version::V1_0_0;
  if (!parseArgs(argc, argv, version)) return 2;
  const std::string input{std::istreambuf_iterator<char>(std::cin),
                          std::istreambuf_iterator<char>()};
  probekit::toml::Value root;
  if (probekit::Error e = probekit::toml::read(input, version, root)) {
    std::fprintf(stderr, "%s\n", e.text().c_str());
    return 1;
  }
  std::cout << probekit::toml::toDescription(root).dump(2) << '\n';
  return std::cout.flush() ? 0 : 2;
}
