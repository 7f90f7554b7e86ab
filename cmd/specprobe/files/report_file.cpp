#include "cmd/specprobe/files/report_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "cmd/specprobe/files/read_file.h"

#include "probekit/text/cut_text.h"

using probekit::Error;

namespace specprobe {

namespace {

Error systemError(const char* op, const std::string& path, int err = errno) {
  return Error(std::string(op) + " " + path + ": " + std::strerror(err));
}

// "DIR/BASE.tmp-PID-N" beside path. BASE is cut so that the name stays
// within the directory's limit: a report may use a name of the greatest
// length allowed.
std::string temporaryName(const std::string& path, unsigned n) {
  size_t slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  std::string_view base = std::string_view(path).substr(dir.size());
  std::string suffix = ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(n);
  long max = ::pathconf(dir.empty() ? "." : dir.c_str(), _PC_NAME_MAX);
  if (max <= 0) max = NAME_MAX;
  size_t room = static_cast<size_t>(max) > suffix.size() ? max - suffix.size() : 1;
  return dir + std::string(base.substr(0, probekit::CutPoint(base, room))) + suffix;
}

// A new temporary file beside path, created exclusively: names that exist
// (also as links) are passed over, and no link is ever followed.
int createTemporary(const std::string& path, std::string& tmp) {
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    tmp = temporaryName(path, counter++);
    int fd;
    do {
      fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// The number that ends the path or else the text of the link at it (63 of
// /dev/fd/63, 1 of /dev/stdout -> /proc/self/fd/1), or -1.
int descriptorNamed(const std::string& path) {
  auto number = [](std::string_view name) {
    size_t slash = name.rfind('/');
    name.remove_prefix(slash == std::string_view::npos ? 0 : slash + 1);
    if (name.empty() || name.size() > 9 || name.find_first_not_of("0123456789") != name.npos)
      return -1;
    return std::atoi(std::string(name).c_str());
  };
  if (int fd = number(path); fd >= 0) return fd;
  char link[PATH_MAX];
  ssize_t n = ::readlink(path.c_str(), link, sizeof link);
  return n > 0 ? number(std::string_view(link, static_cast<size_t>(n))) : -1;
}

// A duplicate of the descriptor of this process that target (what a link
// leads to) is open as; -1 when there is none, -2 (errno set) when it cannot
// be written or duplicated. Several may be: the one whose number the link
// names is taken first.
int duplicateOwnDescriptor(const std::string& path, const struct stat& target) {
  auto same = [&](int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 && st.st_dev == target.st_dev && st.st_ino == target.st_ino;
  };
  int found = descriptorNamed(path);
  if (found < 0 || !same(found)) {
    found = -1;
    DIR* dir = ::opendir("/proc/self/fd");
    if (dir == nullptr) return -1;
    while (dirent* e = ::readdir(dir)) {
      char* end = nullptr;
      long fd = std::strtol(e->d_name, &end, 10);
      if (end == e->d_name || *end != '\0' || fd == ::dirfd(dir)) continue;
      if (same(static_cast<int>(fd))) {
        found = static_cast<int>(fd);
        break;
      }
    }
    ::closedir(dir);
    if (found < 0) return -1;
  }
  int flags = ::fcntl(found, F_GETFL);
  if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY) {
    errno = EBADF;  // open for reading only, such as standard input
    return -2;
  }
  int fd = ::fcntl(found, F_DUPFD_CLOEXEC, 3);
  return fd < 0 ? -2 : fd;
}

// A socket in the file system: a stream connection to whoever listens.
int connectSocket(const std::string& path) {
  sockaddr_un addr{};
  if (path.size() >= sizeof addr.sun_path) {
    errno = ENAMETOOLONG;
    return -1;
  }
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  int rc;
  do {
    rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    int saved = errno;
    ::close(fd);
    errno = saved;
    return -1;
  }
  return fd;
}

// A FIFO is opened for writing only once someone reads it: a stale one at a
// CI report path must stop the run with a word, not hang it.
Error openFifo(const std::string& path, int& fd) {
  const auto deadline = std::chrono::steady_clock::now() + kFifoWait;
  for (;;) {
    fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0) break;
    if (errno == EINTR) continue;
    if (errno != ENXIO) return systemError("open", path);
    if (std::chrono::steady_clock::now() >= deadline)
      return Error("open " + path + ": a FIFO that nobody reads (waited " +
                   std::to_string(kFifoWait.count()) + " seconds for a reader)");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Written as a blocking descriptor, at the reader's pace.
  int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    Error err = systemError("open", path);
    ::close(fd);
    fd = -1;
    return err;
  }
  return Error();
}

bool writeAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // A descriptor that its owner made non-blocking: wait until it takes more.
      pollfd p{fd, POLLOUT, 0};
      ::poll(&p, 1, -1);
      continue;
    }
    if (n < 0) return false;
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// SIGPIPE held back on this thread while a report goes to a pipe or socket:
// a reader that went away makes the write fail (EPIPE), and the report on
// standard output still follows.
class SigpipeHeld {
 public:
  SigpipeHeld() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_, &before_);
  }
  ~SigpipeHeld() {
    if (sigismember(&before_, SIGPIPE) == 1) return;
    timespec zero{};
    while (sigtimedwait(&pipe_, nullptr, &zero) > 0) {
    }
    pthread_sigmask(SIG_SETMASK, &before_, nullptr);
  }
  SigpipeHeld(const SigpipeHeld&) = delete;
  SigpipeHeld& operator=(const SigpipeHeld&) = delete;

 private:
  sigset_t pipe_, before_;
};

}  // namespace

ReportFile::~ReportFile() {
  if (fd_ >= 0) ::close(fd_);
}

Error ReportFile::open(const std::string& path) {
  path_ = path;
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (path.empty()) return systemError("open", path, ENOENT);

  struct stat target {};
  if (::stat(path.c_str(), &target) != 0) {
    if (errno != ENOENT) return systemError("open", path);
    // A name ending in "/" can only be a directory.
    if (path.back() == '/') return systemError("open", path, EISDIR);
  } else {
    struct stat self {};
    bool link = ::lstat(path.c_str(), &self) == 0 && S_ISLNK(self.st_mode);
    if (S_ISDIR(target.st_mode)) return systemError("open", path, EISDIR);
    if (link) {
      fd_ = duplicateOwnDescriptor(path, target);
      if (fd_ == -2) {
        fd_ = -1;
        return systemError("open", path);
      }
      if (fd_ >= 0) return Error();
    }
    if (S_ISFIFO(target.st_mode)) return openFifo(path, fd_);
    if (S_ISCHR(target.st_mode)) {
      do {
        fd_ = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
      } while (fd_ < 0 && errno == EINTR);
      return fd_ < 0 ? systemError("open", path) : Error();
    }
    if (S_ISSOCK(target.st_mode)) {
      fd_ = connectSocket(path);
      return fd_ < 0 ? systemError("open", path) : Error();
    }
    if (!S_ISREG(target.st_mode))
      return Error("open " + path +
                   ": not a regular file, character device, FIFO or socket; a report cannot "
                   "be written there");
  }

  std::string tmp;
  int fd = createTemporary(path, tmp);
  if (fd < 0) return systemError("open", path);
  ::close(fd);
  ::unlink(tmp.c_str());
  return Error();
}

Error ReportFile::write(const std::function<void(const ReportSink&)>& produce) {
  if (fd_ >= 0) {
    SigpipeHeld held;
    int err = 0;
    produce([&](std::string_view piece) {
      if (err == 0 && !writeAll(fd_, piece)) err = errno;
    });
    if (::close(fd_) != 0 && err == 0 && errno != EINTR) err = errno;
    fd_ = -1;
    return err != 0 ? systemError("write", path_, err) : Error();
  }

  std::string tmp;
  int fd = createTemporary(path_, tmp);
  if (fd < 0) return systemError("open", path_);
  Error err;
  produce([&](std::string_view piece) {
    if (!err && !writeAll(fd, piece)) err = systemError("write", path_);
  });
  if (::close(fd) != 0 && !err) err = systemError("close", path_);
  if (!err && std::rename(tmp.c_str(), path_.c_str()) != 0) err = systemError("rename", path_);
  if (err) ::unlink(tmp.c_str());
  return err;
}

Error ReportFile::write(std::string_view report) {
  return write([&](const ReportSink& sink) { sink(report); });
}

}  // namespace specprobe
