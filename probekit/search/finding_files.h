#pragma once
// Findings as tests in the corpus layout, so that a test run can take them
// up: a decoder's finding on a valid document is valid/fuzz/NAME.toml with
// NAME.json (our reader's description), one on an invalid document
// invalid/fuzz/NAME.toml, and an encoder's finding valid/fuzz/NAME.json
// with NAME.toml (what our writer makes of the tree). NAME is the kind and a
// hash of the reduced content, so that a finding keeps its name from run to
// run.

#include <string>
#include <string_view>
#include <vector>

#include "probekit/search/search.h"
#include "probekit/toml/reader.h"

namespace probekit::search {

struct FindingFile {
  std::string path;  // relative, "/"-separated
  std::string data;
};

std::vector<FindingFile> FindingFiles(const Finding& f, toml::Version version);

// Whether a file name (without its directory) is one that FindingFiles
// gives: "accepts-invalid-0123456789abcdef.toml".
bool IsFindingFileName(std::string_view name);

// A JSON description laid out as the corpus lays out its own: four spaces
// of indentation, each tagged value on one line.
std::string CorpusJSON(const nlohmann::json& description);

}  // namespace probekit::search
