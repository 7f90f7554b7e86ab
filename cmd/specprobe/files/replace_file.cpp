/*
 * Replaces a file by writing a complete new copy under a fresh name in the same directory and
 * renaming it over the target, so the target holds either the old text or the new. createTemporary
 * finds and creates the fresh name. checkReplaceable makes one and removes it again to learn early
 * that the directory takes new files. replaceFile writes, closes and renames in that order, and
 * unlinks the temporary copy on any failure.
 */
#include "cmd/specprobe/files/replace_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

using probekit::Error;

namespace specprobe {

namespace {

Error systemError(const char* op, const std::string& path) {
  return Error(std::string(op) + " " + path + ": " + std::strerror(errno));
}

// A new temporary file beside path: "path.tmp-PID-N", created exclusively.
// Names that exist (also as links) are passed over.
int createTemporary(const std::string& path, std::string& tmp) {
  // Shared by all calls in the process, so each attempt, in any call, tries a suffix not tried
  // before.
  static std::atomic<unsigned> counter{0};
  if (path.empty()) {
    errno = ENOENT;
    return -1;
  }
  for (int attempt = 0; attempt < 100; ++attempt) {
    tmp = path + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    int fd;
    do {
      fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    // Only a name that already exists is worth another try; any other error, such as a missing
    // directory, ends the search with errno from open.
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

}  // namespace

Error checkReplaceable(const std::string& path) {
  std::string tmp;
  int fd = createTemporary(path, tmp);
  if (fd < 0) return systemError("open", path);
  ::close(fd);
  ::unlink(tmp.c_str());
  return Error();
}

Error replaceFile(const std::string& path, std::string_view data) {
  std::string tmp;
  int fd = createTemporary(path, tmp);
  if (fd < 0) return systemError("open", path);
  Error err;
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      err = systemError("write", path);
      break;
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  if (::close(fd) != 0 && !err) err = systemError("close", path);
  // Rename comes only after a write and close without error, so a failed write never replaces
  // path.
  if (!err && std::rename(tmp.c_str(), path.c_str()) != 0) err = systemError("rename", path);
  if (err) ::unlink(tmp.c_str());
  return err;
}

}  // namespace specprobe
