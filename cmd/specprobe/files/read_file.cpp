#include "cmd/specprobe/files/read_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

using probekit::Error;

namespace specprobe {

Error readWholeFile(const std::string& path, std::string& out, size_t maxBytes) {
  out.clear();
  int fd;
  do {
    fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return Error("open " + path + ": " + std::strerror(errno));

  char buf[65536];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      Error err("read " + path + ": " + std::strerror(errno));
      close(fd);
      return err;
    }
    if (n == 0) break;
    if (out.size() + static_cast<size_t>(n) > maxBytes) {
      close(fd);
      out.clear();
      return Error("read " + path + ": file is larger than " + std::to_string(maxBytes) + " bytes");
    }
    out.append(buf, static_cast<size_t>(n));
  }
  close(fd);
  return Error();
}

}  // namespace specprobe
