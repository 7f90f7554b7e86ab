#pragma once
// Mutants of the corpus documents: byte and token edits with a dictionary of
// TOML tokens, and lines spliced between documents.

#include <string>
#include <vector>

#include "probekit/search/random.h"

namespace probekit::search {

// A mutant of one of docs (which must not be empty), made by one to three
// edits.
std::string Mutate(Random& rng, const std::vector<std::string>& docs);

// The tokens the edits insert: delimiters, keywords, number and date-time
// pieces, escapes, line ends.
const std::vector<std::string>& TokenDictionary();

}  // namespace probekit::search
