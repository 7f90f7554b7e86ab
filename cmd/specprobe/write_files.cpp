/*
 * Small POSIX file helpers: checking that a relative path stays inside a directory, joining paths,
 * creating a directory with all its parents and writing a whole file. Failures come back as an
 * Error whose text is the operation, the path and strerror(errno); a default Error means success.
 */
#include "cmd/specprobe/write_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

using probekit::Error;

namespace specprobe {

namespace {

// Reads errno when called, so it must run before any other call that can change errno.
Error systemError(const char* op, const std::string& path) {
  return Error(std::string(op) + " " + path + ": " + std::strerror(errno));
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
    // Each part between slashes is checked whole. "a//b" and "a/" give an empty part and "./a" and
    // "a/../x" a dot part, while "b..c" passes.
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
    // errno is set by hand so that the message reads like the other mkdir failures.
    errno = ENOENT;
    return systemError("mkdir", dir);
  }
  if (isDirectory(dir)) return Error();
  // Create each prefix that ends before a "/", then the whole path.
  for (size_t pos = dir.find('/', 1);; pos = dir.find('/', pos + 1)) {
    std::string prefix = dir.substr(0, pos);
    if (!prefix.empty() && mkdir(prefix.c_str(), 0777) != 0 &&
        !(errno == EEXIST && isDirectory(prefix))) {
      // A non-directory in the way makes mkdir fail with EEXIST, which is reported as ENOTDIR
      // naming that prefix.
      if (errno == EEXIST) errno = ENOTDIR;
      return systemError("mkdir", prefix);
    }
    if (pos == std::string::npos) return Error();
  }
}

Error writeFile(const std::string& path, std::string_view data, unsigned mode) {
  int fd;
  do {
    // O_TRUNC makes a shorter text replace a longer one completely; mode only applies when the
    // file is created.
    fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return systemError("open", path);
  while (!data.empty()) {
    ssize_t n = write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // The error is built before close(), which could change errno.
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
