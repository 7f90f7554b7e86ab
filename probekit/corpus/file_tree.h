#pragma once
// A read-only file tree: the corpus carried in the executable, a directory's
// tests, or a tree a caller builds for tests. Paths are relative,
// "/"-separated, and the root directory is ".". A file's bytes are held in
// memory or, for a directory's tests, read from disk each time they are
// asked for.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "probekit/error.h"

namespace probekit {

class FileTree {
 public:
  struct Entry {
    Entry() = default;
    Entry(bool dir, std::string data, uint32_t mode, int64_t mtime)
        : dir(dir), data(std::move(data)), mode(mode), mtime(mtime) {}
    // A file whose bytes stay on disk at source (a path without symbolic
    // links) and are read when asked for; size is what it held when listed.
    static Entry OnDisk(std::string source, uint64_t size) {
      Entry e(false, "", 0644, 0);
      e.source = std::move(source);
      e.size = size;
      return e;
    }

    bool dir = false;
    std::string data;
    uint32_t mode = 0;
    int64_t mtime = 0;
    std::string source;  // empty: data holds the bytes
    uint64_t size = 0;
  };

  // Adds or replaces an entry. Missing parent directories are not created;
  // callers add directories themselves.
  void add(std::string path, Entry entry);

  bool exists(std::string_view path) const;
  bool isDir(std::string_view path) const;

  // Reads a whole file; a missing path or a directory is an error, and so is
  // a file on disk that cannot be read (disk_file.h).
  Error readFile(std::string_view path, std::string& out) const;

  // The same, a piece at a time after size has been told the file's length:
  // a file on disk is never held whole.
  Error streamFile(std::string_view path, const std::function<void(uint64_t)>& size,
                   const std::function<void(std::string_view)>& piece) const;

  // Walks root depth-first: a directory before its contents, the entries of
  // each directory in byte order of their names. The callback's error stops
  // the walk and is returned.
  using WalkFn = std::function<Error(const std::string& path, const Entry& entry)>;
  Error walk(std::string_view root, const WalkFn& fn) const;

  size_t size() const { return entries_.size(); }

  // Where the files come from, for messages: the directory a corpus was
  // read from, or empty for the carried corpus and trees built in memory.
  const std::string& origin() const { return origin_; }
  void setOrigin(std::string origin) { origin_ = std::move(origin); }

 private:
  // Orders paths component by component, so that a directory's contents
  // follow it directly ("a/b", "a/b/x", "a/b-c").
  struct PathLess {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const;
  };
  // The entry of a file, or null with err set.
  const Entry* file(std::string_view path, Error& err) const;

  std::map<std::string, Entry, PathLess> entries_;
  std::string origin_;
};

using FileTreePtr = std::shared_ptr<const FileTree>;

// Adds an entry of a corpus tree, and its encoder twin when the path begins
// with "valid": every valid test is also an encoder test.
void AddCorpusEntry(FileTree& tree, std::string path, FileTree::Entry entry);

}  // namespace probekit
