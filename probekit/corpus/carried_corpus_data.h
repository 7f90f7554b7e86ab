#pragma once
// The corpus as the build laid it into the executable (see
// tools/embed_files.cpp); TestCases() turns it into a file tree.

#include <cstddef>

#include "probekit/embedded_files.h"

namespace probekit {

extern const EmbeddedFile kCorpus[];
extern const size_t kCorpusSize;

}  // namespace probekit
