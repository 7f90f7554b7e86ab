#pragma once
// A read-only in-memory file tree: the corpus carried in the executable, or a
// tree a caller builds for tests. Paths are relative, "/"-separated, and the
// root directory is ".".

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "probekit/error.h"

namespace probekit {

class FileTree {
 public:
  struct Entry {
    bool dir = false;
    std::string data;
    uint32_t mode = 0;
    int64_t mtime = 0;
  };

  // Adds or replaces an entry. Missing parent directories are not created;
  // callers add directories themselves.
  void add(std::string path, Entry entry);

  bool exists(std::string_view path) const;
  bool isDir(std::string_view path) const;

  // Reads a whole file; a missing path or a directory is an error.
  Error readFile(std::string_view path, std::string& out) const;

  // Walks root depth-first: a directory before its contents, the entries of
  // each directory in byte order of their names. The callback's error stops
  // the walk and is returned.
  using WalkFn = std::function<Error(const std::string& path, const Entry& entry)>;
  Error walk(std::string_view root, const WalkFn& fn) const;

  size_t size() const { return entries_.size(); }

 private:
  // Orders paths component by component, so that a directory's contents
  // follow it directly ("a/b", "a/b/x", "a/b-c").
  struct PathLess {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const;
  };
  std::map<std::string, Entry, PathLess> entries_;
};

using FileTreePtr = std::shared_ptr<const FileTree>;

}  // namespace probekit
