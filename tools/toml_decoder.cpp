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

#include "probekit/toml/description.h"
#include "probekit/toml/reader.h"
#include "probekit/toml/version_name.h"

int main(int argc, char** argv) {
  probekit::toml::Version version = probekit::toml::Version::V1_0_0;
  if (!probekit::toml::versionFromArgs(argc, argv, version)) {
    std::fprintf(stderr, "usage: %s [-toml=1.0.0|1.1.0]\n", argv[0]);
    return 2;
  }
  const std::string input{std::istreambuf_iterator<char>(std::cin),
                          std::istreambuf_iterator<char>()};
  probekit::toml::Value root;
  if (probekit::Error e = probekit::toml::read(input, version, root)) {
    std::cerr << e.text() << '\n';
    return 1;
  }
  std::cout << probekit::toml::toDescription(root).dump(2, ' ', false,
                                                        nlohmann::json::error_handler_t::replace)
            << '\n';
  return std::cout.flush() ? 0 : 2;
}
