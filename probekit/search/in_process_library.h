#pragma once
// For the tests of the search: a library under test that runs in this
// process, around our own reader and writer, with whatever fault a test
// plants in it. No program is started, so a search of thousands of
// documents takes moments.

#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "probekit/process/parser.h"
#include "probekit/toml/description.h"
#include "probekit/toml/reader.h"
#include "probekit/toml/writer.h"

namespace probekit::search {

// What a program would have done: its exit code and what it printed.
struct Answer {
  int exit = 0;
  std::string text;  // standard output for exit 0, standard error otherwise
};

class InProcessLibrary : public Parser {
 public:
  explicit InProcessLibrary(std::function<Answer(std::string_view input)> answer)
      : answer_(std::move(answer)) {}

  std::vector<std::string> Cmd() const override { return {"in-process"}; }
  RunResult Run(Deadline, std::string_view input) const override {
    const Answer a = answer_(input);
    RunResult r;
    r.pid = 1;
    if (a.exit == 0) {
      r.output = a.text + "\n";
    } else if (a.exit == 1) {
      r.output = a.text + "\nExit 1\n";
      r.outputFromStderr = true;
    } else {
      // What a program that crashes wrote on standard error is its output.
      r.output = a.text + "\n";
      r.outputFromStderr = !a.text.empty();
      r.err = Error("exit status " + std::to_string(a.exit));
    }
    return r;
  }

 private:
  std::function<Answer(std::string_view)> answer_;
};

// Our reader as a decoder: the JSON description, or exit 1.
inline Answer ReferenceDecode(std::string_view doc, toml::Version version) {
  toml::Value root;
  if (Error e = toml::read(doc, version, root)) return {1, e.text()};
  return {0, toml::toDescription(root).dump()};
}

// Our writer as an encoder.
inline Answer ReferenceEncode(std::string_view description, toml::Version version) {
  toml::Value root;
  const nlohmann::json j = nlohmann::json::parse(description, nullptr, false);
  if (j.is_discarded()) return {1, "not JSON"};
  if (Error e = toml::fromDescription(j, root)) return {1, e.text()};
  return {0, toml::write(root, version)};
}

}  // namespace probekit::search
