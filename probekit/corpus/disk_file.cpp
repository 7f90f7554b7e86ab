#include "probekit/corpus/disk_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace probekit {

namespace {

Error systemError(const char* what, const std::string& path, int err = errno) {
  return Error(std::string(what) + " " + path + ": " + std::strerror(err));
}

// Opens path for reading once lstat has said it is a regular file. O_NOFOLLOW
// and O_NONBLOCK keep a name that was changed in between from leading
// elsewhere or from waiting on a FIFO; fstat then checks what was opened.
Error openRegular(const std::string& path, int& fd, uint64_t& size) {
  fd = -1;
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return systemError("open", path);
  if (!S_ISREG(st.st_mode)) return Error(path + ": not a regular file");
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return systemError("open", path);
  Error err;
  if (::fstat(fd, &st) != 0)
    err = systemError("stat", path);
  else if (!S_ISREG(st.st_mode))
    err = Error(path + ": not a regular file");
  else if (static_cast<uint64_t>(st.st_size) > kMaxTestFile)
    err = TooLargeError(path, static_cast<uint64_t>(st.st_size));
  if (err) {
    ::close(fd);
    fd = -1;
    return err;
  }
  size = static_cast<uint64_t>(st.st_size);
  return Error();
}

}  // namespace

Error TooLargeError(const std::string& path, uint64_t size) {
  return Error(path + ": " + std::to_string(size) + " bytes, more than a test file may hold (" +
               std::to_string(kMaxTestFile) + ")");
}

Error ReadDiskFile(const std::string& path, std::string& out) {
  out.clear();
  return StreamDiskFile(
      path, [&](uint64_t size) { out.reserve(static_cast<size_t>(size)); },
      [&](std::string_view piece) { out.append(piece); });
}

Error StreamDiskFile(const std::string& path, const std::function<void(uint64_t)>& size,
                     const std::function<void(std::string_view)>& piece) {
  int fd;
  uint64_t want = 0;
  if (Error err = openRegular(path, fd, want)) return err;
  size(want);
  Error err;
  uint64_t have = 0;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      err = systemError("read", path);
      break;
    }
    if (n == 0) break;
    have += static_cast<uint64_t>(n);
    // Bytes past the length told are never handed on.
    if (have > want) break;
    piece(std::string_view(buf, static_cast<size_t>(n)));
  }
  ::close(fd);
  if (!err && have != want) err = Error(path + ": changed while it was read");
  return err;
}

}  // namespace probekit
