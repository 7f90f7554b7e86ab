/*
 * Looks up files laid into the executable by their path, either reporting absence as null or
 * aborting on it.
 */
#include "probekit/embedded_files.h"

#include <cstdio>
#include <cstdlib>

namespace probekit {

const EmbeddedFile* findEmbedded(std::span<const EmbeddedFile> files, std::string_view path) {
  // A linear scan in which directory entries never match.
  for (const EmbeddedFile& f : files)
    if (!f.dir && path == f.path) return &f;
  return nullptr;
}

std::string_view embeddedText(std::span<const EmbeddedFile> files, std::string_view path) {
  const EmbeddedFile* f = findEmbedded(files, path);
  if (f == nullptr) {
    std::fprintf(stderr, "specprobe: %.*s is missing from the build\n",
                 static_cast<int>(path.size()), path.data());
    std::abort();
  }
  return f->text();
}

}  // namespace probekit
