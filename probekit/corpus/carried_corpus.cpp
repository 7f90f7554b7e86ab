// The built-in corpus tree and its encoder mirror.

#include <cstdio>
#include <cstdlib>

#include "probekit/corpus/carried_corpus_data.h"
#include "probekit/runner.h"

namespace probekit {

FileTreePtr TestCases() {
  auto tree = std::make_shared<FileTree>();
  tree->add(".", {true, "", 0755, 0});
  for (size_t i = 0; i < kCorpusSize; ++i) {
    const EmbeddedFile& e = kCorpus[i];
    FileTree::Entry entry{e.dir, std::string(e.data, e.size), e.mode, e.mtime};
    AddCorpusEntry(*tree, e.path, std::move(entry));
  }
  return tree;
}

}  // namespace probekit
