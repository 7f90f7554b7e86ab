#include "probekit/corpus/file_tree.h"

#include <algorithm>

namespace probekit {

bool FileTree::PathLess::operator()(std::string_view a, std::string_view b) const {
  // "/" sorts before every other byte, so a directory's entries follow it
  // directly and each directory's entries stay in byte order of their names.
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    unsigned char x = a[i], y = b[i];
    if (x == y) continue;
    if (x == '/') return true;
    if (y == '/') return false;
    return x < y;
  }
  return a.size() < b.size();
}

void FileTree::add(std::string path, Entry entry) {
  entries_[std::move(path)] = std::move(entry);
}

bool FileTree::exists(std::string_view path) const {
  return entries_.find(path) != entries_.end();
}

bool FileTree::isDir(std::string_view path) const {
  auto it = entries_.find(path);
  return it != entries_.end() && it->second.dir;
}

Error FileTree::readFile(std::string_view path, std::string& out) const {
  out.clear();
  auto it = entries_.find(path);
  if (it == entries_.end()) return Error("open " + std::string(path) + ": file does not exist");
  if (it->second.dir) return Error("read " + std::string(path) + ": is a directory");
  out = it->second.data;
  return {};
}

Error FileTree::walk(std::string_view root, const WalkFn& fn) const {
  auto it = entries_.find(root);
  if (it == entries_.end()) return Error("open " + std::string(root) + ": file does not exist");
  std::string prefix = root == "." ? "" : std::string(root) + "/";
  if (Error err = fn(it->first, it->second)) return err;
  if (!it->second.dir) return {};
  for (++it; it != entries_.end(); ++it) {
    if (it->first.compare(0, prefix.size(), prefix) != 0) break;
    if (Error err = fn(it->first, it->second)) return err;
  }
  return {};
}

}  // namespace probekit
