#pragma once
// Runners and records for the unit tests of the reports: a program that is
// never run, named by its command line, and a test record by its name and
// outcome.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "probekit/runner.h"
#include "probekit/test.h"

namespace specprobe::testing_records {

class NamedParser : public probekit::Parser {
 public:
  explicit NamedParser(std::vector<std::string> cmd) : cmd_(std::move(cmd)) {}
  std::vector<std::string> Cmd() const override { return cmd_; }
  probekit::RunResult Run(probekit::Deadline, std::string_view) const override { return {}; }

 private:
  std::vector<std::string> cmd_;
};

// A runner of TOML version with these programs; no encoder when encoder is
// empty.
inline probekit::Runner namedRunner(std::vector<std::string> decoder,
                                    std::vector<std::string> encoder = {},
                                    std::string version = "1.0.0") {
  probekit::Runner r;
  r.Decoder = std::make_shared<NamedParser>(std::move(decoder));
  if (!encoder.empty()) r.Encoder = std::make_shared<NamedParser>(std::move(encoder));
  r.Version = std::move(version);
  return r;
}

inline probekit::Test record(std::string path, std::string failure = "", bool skipped = false) {
  probekit::Test t;
  t.Path = std::move(path);
  t.Failure = std::move(failure);
  t.Skipped = skipped;
  return t;
}

}  // namespace specprobe::testing_records
