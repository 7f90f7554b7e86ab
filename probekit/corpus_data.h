#pragma once
// The corpus as the build laid it into the executable (see
// tools/embed_corpus.cpp); TestCases() turns it into a file tree.

#include <cstddef>
#include <cstdint>

namespace probekit {

struct CorpusEntry {
  const char* path;  // relative to the corpus root
  bool dir;
  const char* data;
  size_t size;
  uint32_t mode;
  int64_t mtime;
};

extern const CorpusEntry kCorpus[];
extern const size_t kCorpusSize;

}  // namespace probekit
