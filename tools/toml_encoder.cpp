// Reference encoder: a JSON description on stdin, TOML on stdout.
//
//   specprobe-toml-encoder [-toml=1.0.0|1.1.0]
//
// Exits 0 with the document, 1 with a message on stderr when the input is
// not a well-formed description, 2 on a usage error.

#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>

#include <nlohmann/json.hpp>

#include "probekit/toml/description.h"
#include "probekit/toml/version_name.h"
#include "probekit/toml/writer.h"

int main(int argc, char** argv) {
  probekit::toml::Version version = probekit::toml::Version::V1_0_0;
  if (!probekit::toml::versionFromArgs(argc, argv, version)) {
    std::fprintf(stderr, "usage: %s [-toml=1.0.0|1.1.0]\n", argv[0]);
    return 2;
  }
  const std::string input{std::istreambuf_iterator<char>(std::cin),
                          std::istreambuf_iterator<char>()};
  // No exceptions: a malformed text gives a discarded value.
  const nlohmann::json description = nlohmann::json::parse(input, nullptr, false);
  // The reader stops at a NUL byte; one after the value is not JSON either.
  if (description.is_discarded() || input.find('\0') != std::string::npos) {
    std::fprintf(stderr, "malformed description: the input is not JSON\n");
    return 1;
  }
  probekit::toml::Value root;
  if (probekit::Error e = probekit::toml::fromDescription(description, root)) {
    std::cerr << "malformed description: " << e.text() << '\n';
    return 1;
  }
  std::cout << probekit::toml::write(root, version);
  return std::cout.flush() ? 0 : 2;
}
