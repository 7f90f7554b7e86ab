/*
 * Opens input files for reading and reads them whole, with errors that name the operation, the
 * path and the system's message. openInput opens without blocking so that open() of a FIFO cannot
 * hang. For a FIFO it then polls through awaitWriter until a writer appears or kFifoWait runs out,
 * keeping any bytes already read in first. Then it makes the descriptor blocking again.
 * readWholeFile starts its output with those bytes and appends reads until end of file or until it
 * holds more than maxBytes.
 */
#include "cmd/specprobe/files/read_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

using probekit::Error;

namespace specprobe {

namespace {

// The default err is read at the call, so a caller that makes another system call first must pass
// the errno it saved.
Error systemError(const char* op, const std::string& path, int err = errno) {
  return Error(std::string(op) + " " + path + ": " + std::strerror(err));
}

// Retries reads cut short by a signal; 0 means end of file, -1 any other failure with errno set.
ssize_t readSome(int fd, char* buf, size_t n) {
  ssize_t got;
  do {
    got = ::read(fd, buf, n);
  } while (got < 0 && errno == EINTR);
  return got;
}

// A FIFO opened without waiting reads as ended while nobody has it open for
// writing, and has nothing yet (EAGAIN) once someone does.
Error awaitWriter(const std::string& path, int fd, std::string& first) {
  const auto deadline = std::chrono::steady_clock::now() + kFifoWait;
  char buf[65536];
  for (;;) {
    ssize_t n = readSome(fd, buf, sizeof buf);
    if (n > 0) {
      first.assign(buf, static_cast<size_t>(n));
      return Error();
    }
    // EAGAIN means a writer has the FIFO open but has sent nothing yet: first stays empty and the
    // later blocking reads wait for the data.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return Error();
    if (n < 0) return systemError("read", path);
    // A read of 0 means no writer yet; with kFifoWait of 3 seconds and 20 ms sleeps that is about
    // 150 tries.
    if (std::chrono::steady_clock::now() >= deadline)
      return Error("open " + path + ": a FIFO that nobody writes to (waited " +
                   std::to_string(kFifoWait.count()) + " seconds for a writer)");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace

Error openInput(const std::string& path, int& fd, std::string& first) {
  first.clear();
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return systemError("open", path);
  struct stat st;
  Error err;
  if (::fstat(fd, &st) != 0)
    err = systemError("open", path);
  else if (S_ISFIFO(st.st_mode))
    err = awaitWriter(path, fd, first);
  // Cleared for every kind of file, not only a FIFO, so the caller's reads block instead of
  // failing with EAGAIN.
  int flags = ::fcntl(fd, F_GETFL);
  if (!err && (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0))
    err = systemError("open", path);
  if (err) {
    ::close(fd);
    fd = -1;
  }
  return err;
}

Error readWholeFile(const std::string& path, std::string& out, size_t maxBytes) {
  out.clear();
  int fd;
  // openInput may already have put a FIFO's first bytes in out; the reads below append after them.
  if (Error err = openInput(path, fd, out)) return err;
  char buf[65536];
  Error err;
  // Goes one read past maxBytes so that a longer file is seen: with maxBytes 9 a ten-byte file
  // makes out 10 long and is refused below, while a file of exactly 9 ends at the read that
  // returns 0.
  while (out.size() <= maxBytes) {
    ssize_t n = readSome(fd, buf, sizeof buf);
    if (n < 0) {
      err = systemError("read", path);
      break;
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  if (!err && out.size() > maxBytes)
    err = Error("read " + path + ": file is larger than " + std::to_string(maxBytes) + " bytes");
  ::close(fd);
  // On error out is left empty, never half a file.
  if (err) out.clear();
  return err;
}

}  // namespace specprobe
