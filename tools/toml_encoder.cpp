// Reference encoder: a JSON description on stdin, TOML on stdout.
//
//   specprobe-toml-encoder [-toml=1.0.0|1.1.0]
//   specprobe-toml-encoder -worker
//
// Exits 0 with the document, 1 with a message on stderr when the input is
// not a well-formed description, 2 on a usage error. With -worker it answers
// requests as a worker (tools/worker_loop.h), each with the request's TOML
// version. Run once without -toml, it reads the version of the run from
// SPECPROBE_TOML_VERSION, which specprobe sets.

#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "probekit/toml/description.h"
#include "probekit/toml/version_name.h"
#include "probekit/toml/writer.h"
#include "tools/worker_loop.h"

namespace {

int encode(const std::string& input, probekit::toml::Version version, std::ostream& out,
           std::ostream& err) {
  // No exceptions: a malformed text gives a discarded value.
  const nlohmann::json description = nlohmann::json::parse(input, nullptr, false);
  // The reader stops at a NUL byte; one after the value is not JSON either.
  if (description.is_discarded() || input.find('\0') != std::string::npos) {
    err << "malformed description: the input is not JSON\n";
    return 1;
  }
  probekit::toml::Value root;
  if (probekit::Error e = probekit::toml::fromDescription(description, root)) {
    err << "malformed description: " << e.text() << '\n';
    return 1;
  }
  out << probekit::toml::write(root, version);
  return out.flush() ? 0 : 2;
}

}  // namespace

int main(int argc, char** argv) {
  return tools::toolMain(argc, argv, encode);
}
