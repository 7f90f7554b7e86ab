#pragma once
// Files laid into the executable by the build (tools/embed_files.cpp): the
// corpus, and the front end's help texts and page.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace probekit {

struct EmbeddedFile {
  const char* path;  // relative to the embedded directory
  bool dir;
  const char* data;
  size_t size;
  uint32_t mode;
  int64_t mtime;

  std::string_view text() const { return {data, size}; }
};

// The file at path; nullptr when there is none.
const EmbeddedFile* findEmbedded(std::span<const EmbeddedFile> files, std::string_view path);

// The text of a file that the build must have laid in: a missing one is a
// fault of the build, which no input reaches, and aborts with its name.
std::string_view embeddedText(std::span<const EmbeddedFile> files, std::string_view path);

}  // namespace probekit
