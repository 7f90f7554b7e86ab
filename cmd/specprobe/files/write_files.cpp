#include "cmd/specprobe/files/write_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "probekit/text/quote.h"

using probekit::Error;

namespace specprobe {

namespace {

Error systemError(const char* op, const std::string& path) {
  return Error(std::string(op) + " " + path + ": " + std::strerror(errno));
}

Error writeAll(int fd, std::string_view data, const std::string& shown) {
  while (!data.empty()) {
    ssize_t n = write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return systemError("write", shown);
    data.remove_prefix(static_cast<size_t>(n));
  }
  return Error();
}

// Removes the entry name of dir when it is a symbolic link. False (errno
// set) when it is something else or cannot be removed.
bool removeLink(int dir, const std::string& name) {
  struct stat st {};
  if (fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
  if (!S_ISLNK(st.st_mode)) {
    errno = S_ISDIR(st.st_mode) ? EISDIR : ENOTDIR;
    return false;
  }
  return unlinkat(dir, name.c_str(), 0) == 0;
}

// Opens (creating it if needed) the directory name inside dir, never
// through a symbolic link. shown is the path for messages.
int openDirBelow(int dir, const std::string& name, const std::string& shown, Error& err) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    int fd = openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) return fd;
    if (errno == ENOENT) {
      if (mkdirat(dir, name.c_str(), 0777) != 0 && errno != EEXIST) break;
      continue;
    }
    if (errno != ELOOP && errno != ENOTDIR) break;
    // A link is replaced by a directory; anything else is in the way.
    if (!removeLink(dir, name)) {
      errno = ENOTDIR;
      break;
    }
  }
  err = systemError("mkdir", shown);
  return -1;
}

bool isDirectory(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

bool isContainedPath(std::string_view path) {
  if (path.empty() || path.front() == '/') return false;
  for (;;) {
    size_t slash = path.find('/');
    std::string_view part = path.substr(0, slash);
    if (part.empty() || part == "." || part == "..") return false;
    if (slash == std::string_view::npos) return true;
    path.remove_prefix(slash + 1);
  }
}

std::string joinPath(std::string_view dir, std::string_view path) {
  std::string out(dir);
  if (!out.empty() && out.back() != '/') out += '/';
  out += path;
  return out;
}

Error makeDirs(const std::string& dir) {
  if (dir.empty()) {
    errno = ENOENT;
    return systemError("mkdir", dir);
  }
  if (isDirectory(dir)) return Error();
  // Create each prefix that ends before a "/", then the whole path.
  for (size_t pos = dir.find('/', 1);; pos = dir.find('/', pos + 1)) {
    std::string prefix = dir.substr(0, pos);
    if (!prefix.empty() && mkdir(prefix.c_str(), 0777) != 0 &&
        !(errno == EEXIST && isDirectory(prefix))) {
      if (errno == EEXIST) errno = ENOTDIR;
      return systemError("mkdir", prefix);
    }
    if (pos == std::string::npos) return Error();
  }
}

Error writeFileBelow(const std::string& dest, std::string_view path, std::string_view data,
                     unsigned mode) {
  if (!isContainedPath(path))
    return Error("refusing to write " + probekit::quote(path) + " outside the destination");
  int dir = open(dest.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return systemError("open", dest);
  std::string shown = dest;
  size_t slash;
  while ((slash = path.find('/')) != std::string_view::npos) {
    std::string name(path.substr(0, slash));
    shown = joinPath(shown, name);
    Error err;
    int sub = openDirBelow(dir, name, shown, err);
    close(dir);
    if (sub < 0) return err;
    dir = sub;
    path.remove_prefix(slash + 1);
  }
  std::string name(path);
  shown = joinPath(shown, name);
  int fd = openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0 && errno == ELOOP) {
    // A link where the file belongs: the link goes, a new file takes its
    // place, and what it pointed to stays as it was.
    if (removeLink(dir, name))
      fd = openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  }
  Error err = fd < 0 ? systemError("open", shown) : Error();
  close(dir);
  if (err) return err;
  err = writeAll(fd, data, shown);
  if (close(fd) != 0 && !err) err = systemError("close", shown);
  return err;
}

Error writeFile(const std::string& path, std::string_view data, unsigned mode) {
  int fd;
  do {
    fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return systemError("open", path);
  while (!data.empty()) {
    ssize_t n = write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      Error err = systemError("write", path);
      close(fd);
      return err;
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  if (close(fd) != 0) return systemError("close", path);
  return Error();
}

}  // namespace specprobe
