/*
 * Keeps a corpus as a map from relative path to Entry, ordered by PathLess so that each directory
 * and everything under it form one contiguous run of the map, which is what walk scans. readFile
 * and streamFile share the lookup in file. An entry with a source goes to the disk readers; any
 * other entry hands its in-memory data over in one piece. AddCorpusEntry stores each entry whose
 * path starts with "valid" twice.
 */
#include "probekit/corpus/file_tree.h"

#include <algorithm>

#include "probekit/corpus/disk_file.h"

namespace probekit {

bool FileTree::PathLess::operator()(std::string_view a, std::string_view b) const {
  // "/" sorts before every other byte, so a directory's entries follow it
  // directly and each directory's entries stay in byte order of their names.
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    unsigned char x = a[i], y = b[i];
    if (x == y) continue;
    // "a/b/x" against "a/b-c": at index 3 '/' meets '-', so "a/b/x" comes first, though '-' is
    // 0x2D and '/' is 0x2F in plain byte order.
    if (x == '/') return true;
    if (y == '/') return false;
    return x < y;
  }
  // When one path is a prefix of the other, the shorter comes first, so "a" precedes "a/b".
  return a.size() < b.size();
}

void FileTree::add(std::string path, Entry entry) {
  // Assigning through operator[] replaces any entry already stored under the same path.
  entries_[std::move(path)] = std::move(entry);
}

bool FileTree::exists(std::string_view path) const {
  return entries_.find(path) != entries_.end();
}

bool FileTree::isDir(std::string_view path) const {
  auto it = entries_.find(path);
  return it != entries_.end() && it->second.dir;
}

const FileTree::Entry* FileTree::file(std::string_view path, Error& err) const {
  auto it = entries_.find(path);
  if (it == entries_.end()) {
    err = Error("open " + std::string(path) + ": file does not exist");
    return nullptr;
  }
  if (it->second.dir) {
    err = Error("read " + std::string(path) + ": is a directory");
    return nullptr;
  }
  return &it->second;
}

Error FileTree::readFile(std::string_view path, std::string& out) const {
  out.clear();
  Error err;
  const Entry* e = file(path, err);
  if (!e) return err;
  if (!e->source.empty()) return ReadDiskFile(e->source, out);
  out = e->data;
  return {};
}

Error FileTree::streamFile(std::string_view path, const std::function<void(uint64_t)>& size,
                           const std::function<void(std::string_view)>& piece) const {
  Error err;
  const Entry* e = file(path, err);
  if (!e) return err;
  if (!e->source.empty()) return StreamDiskFile(e->source, size, piece);
  // An in-memory file is told its size and then given as a single piece, which is empty for an
  // empty file.
  size(e->data.size());
  piece(e->data);
  return {};
}

void AddCorpusEntry(FileTree& tree, std::string path, FileTree::Entry entry) {
  // The twin gets a copy before the original is moved into place; "valid/x.toml" becomes
  // "encoder/x.toml", and any path whose first five bytes are "valid" is renamed the same way.
  if (path.compare(0, 5, "valid") == 0) tree.add("encoder" + path.substr(5), entry);
  tree.add(std::move(path), std::move(entry));
}

Error FileTree::walk(std::string_view root, const WalkFn& fn) const {
  auto it = entries_.find(root);
  if (it == entries_.end()) return Error("open " + std::string(root) + ": file does not exist");
  // For "." the prefix is empty, so every entry sorted after the root counts as its contents.
  std::string prefix = root == "." ? "" : std::string(root) + "/";
  if (Error err = fn(it->first, it->second)) return err;
  if (!it->second.dir) return {};
  for (++it; it != entries_.end(); ++it) {
    // PathLess keeps a subtree contiguous, so the first path outside the prefix ends it.
    if (it->first.compare(0, prefix.size(), prefix) != 0) break;
    if (Error err = fn(it->first, it->second)) return err;
  }
  return {};
}

}  // namespace probekit
