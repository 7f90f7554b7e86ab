// Reference decoder: TOML on stdin, its JSON description on stdout.
//
//   specprobe-toml-decoder [-toml=1.0.0|1.1.0]
//   specprobe-toml-decoder -worker
//
// Exits 0 with the description, 1 with the reader's message on stderr when
// the document is not valid TOML of that version, 2 on a usage error. With
// -worker it answers requests as a worker (tools/worker_loop.h), each with
// the request's TOML version. Run once without -toml, it reads the version
// of the run from SPECPROBE_TOML_VERSION, which specprobe sets.

#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>

#include "probekit/toml/description.h"
#include "probekit/toml/reader.h"
#include "probekit/toml/version_name.h"
#include "tools/worker_loop.h"

namespace {

int decode(const std::string& input, probekit::toml::Version version, std::ostream& out,
           std::ostream& err) {
  probekit::toml::Value root;
  if (probekit::Error e = probekit::toml::read(input, version, root)) {
    err << e.text() << '\n';
    return 1;
  }
  out << probekit::toml::toDescription(root).dump(2, ' ', false,
                                                  nlohmann::json::error_handler_t::replace)
      << '\n';
  return out.flush() ? 0 : 2;
}

}  // namespace

int main(int argc, char** argv) {
  return tools::toolMain(argc, argv, decode);
}
