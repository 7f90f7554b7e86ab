/*
 * Holds the helpers every command uses for messages and output. programName takes the program name
 * from argument zero, printError and fatal write error lines, and writeOut writes standard output
 * while remembering its first failure. noColorWanted checks NO_COLOR, and openStandardDescriptors
 * fills closed standard descriptors. writeOut and outputError share one process-wide saved errno:
 * after the first failure later writes are dropped, and outputError reports that first failure.
 */
#include "cmd/specprobe/command_line.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace specprobe {

// Trailing slashes are removed first, but a lone "/" is kept: "bin/tool/" gives "tool", and "/"
// gives "/".
std::string programName(std::string_view argv0) {
  while (argv0.size() > 1 && argv0.back() == '/') argv0.remove_suffix(1);
  size_t slash = argv0.rfind('/');
  if (slash != std::string_view::npos && argv0.size() > 1) argv0.remove_prefix(slash + 1);
  return std::string(argv0);
}

void printError(const CommandLine& cl, std::string_view message) {
  std::string line = cl.program.empty() ? "" : cl.program + ": ";
  line.append(message);
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
}

void fatal(const CommandLine& cl, std::string_view message) {
  // A report that did not arrive is said first: it is what the user misses.
  if (probekit::Error err = outputError()) printError(cl, err.text());
  printError(cl, message);
  std::exit(1);
}

namespace {

// A function-local static holds the errno of the first failed write; 0 means no write has failed
// yet.
int& firstWriteError() {
  static int err = 0;
  return err;
}

void noteWriteError() {
  // When the failing call left errno at 0, EIO is recorded so the failure still counts.
  if (firstWriteError() == 0) firstWriteError() = errno != 0 ? errno : EIO;
}

}  // namespace

void writeOut(std::string_view text) {
  if (firstWriteError() != 0 || text.empty()) return;
  // errno is cleared so that a value left by an earlier call is not taken as this write's reason.
  errno = 0;
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0)
    noteWriteError();
}

probekit::Error outputError() {
  if (firstWriteError() == 0) {
    errno = 0;
    // Flushing here catches data still in the buffer, and ferror catches writes made to stdout
    // without writeOut.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) noteWriteError();
  }
  if (firstWriteError() == 0) return probekit::Error();
  std::string reason = std::strerror(firstWriteError());
  // The first letter of the message is lowered so that, for example, "No space left on device"
  // reads naturally after the prefix.
  if (!reason.empty()) reason[0] = static_cast<char>(std::tolower(reason[0]));
  return probekit::Error("write standard output: " + reason);
}

bool noColorWanted() {
  // Set to the empty text it does not count.
  const char* v = std::getenv("NO_COLOR");
  return v != nullptr && *v != '\0';
}

void openStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    // Only a descriptor reported closed with EBADF is filled. open takes the lowest free number,
    // which is fd itself; any other number it returns is closed again.
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free descriptor is the one that is closed.
    int opened = open("/dev/null", O_RDONLY);
    if (opened >= 0 && opened != fd) close(opened);
  }
}

}  // namespace specprobe
