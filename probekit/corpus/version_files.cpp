#include "probekit/corpus/version_files.h"

#include <algorithm>

#include "probekit/corpus/sha256.h"

namespace probekit {

Error ListFiles(const Runner& r, std::vector<std::string>& files) {
  files.clear();
  std::vector<std::string> names;
  if (Error err = r.List(names)) return err;
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    if (name.starts_with("encoder/")) continue;
    if (name.starts_with("valid/")) files.push_back(name + ".json");
    files.push_back(name + ".toml");
  }
  return Error();
}

Error CorpusIdentity(const Runner& r, std::string& out) {
  out.clear();
  std::vector<std::string> files;
  if (Error err = ListFiles(r, files)) return err;
  Sha256 hash;
  for (const std::string& path : files) {
    // Lengths keep the pieces apart: no two lists of files hash alike by
    // moving bytes from one file to the next. A file on disk is hashed as it
    // is read, never held whole.
    auto size = [&](uint64_t n) {
      hash.update(path);
      hash.update(std::string_view("\0", 1));
      hash.update(std::to_string(n));
      hash.update(std::string_view("\0", 1));
    };
    auto piece = [&](std::string_view bytes) { hash.update(bytes); };
    if (Error err = r.Files->streamFile(path, size, piece)) return err;
  }
  out = "sha256:" + hash.hexDigest();
  return Error();
}

}  // namespace probekit
