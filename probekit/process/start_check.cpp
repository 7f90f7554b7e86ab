// Looks at a program the way execve and the search of posix_spawnp do: a
// name without "/" is searched on PATH, the file must be a regular file that
// may be executed, and a script's "#!" line must name an interpreter that
// exists and may be executed. Only what is certain to fail is reported, so a
// run that would work is never stopped.

#include "probekit/process/start_check.h"

#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <string_view>

#include "probekit/text/quote.h"

namespace probekit {

namespace {

// The first line of a script, as the kernel reads it.
constexpr size_t kInterpreterLine = 256;

// The interpreter named by the "#!" line of path, or "" when there is none
// or the file cannot be read here (the start will tell).
std::string interpreterOf(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return "";
  char buf[kInterpreterLine];
  ssize_t n;
  while ((n = ::read(fd, buf, sizeof buf)) < 0 && errno == EINTR) {
  }
  ::close(fd);
  if (n < 2) return "";
  std::string_view line(buf, static_cast<size_t>(n));
  if (line.substr(0, 2) != "#!") return "";
  size_t end = line.find('\n');
  if (end == std::string_view::npos) return "";  // a line too long to judge
  line = line.substr(2, end - 2);
  size_t start = line.find_first_not_of(" \t");
  if (start == std::string_view::npos) return "";
  line.remove_prefix(start);
  return std::string(line.substr(0, line.find_first_of(" \t\r")));
}

// A path as execve takes it.
Error fileProblem(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return Error(errnoText(errno));
  if (S_ISDIR(st.st_mode)) return Error("is a directory");
  if (!S_ISREG(st.st_mode) || ::access(path.c_str(), X_OK) != 0) return Error("permission denied");
  std::string interpreter = interpreterOf(path);
  if (interpreter.empty()) return Error();
  struct stat ist;
  std::string why;
  if (::stat(interpreter.c_str(), &ist) != 0)
    why = errnoText(errno);
  else if (!S_ISREG(ist.st_mode) || ::access(interpreter.c_str(), X_OK) != 0)
    why = "permission denied";
  if (why.empty()) return Error();
  return Error("bad interpreter " + quote(interpreter) + ": " + why);
}

}  // namespace

std::string errnoText(int e) {
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 32))
  std::string text = strerrordesc_np(e) ? strerrordesc_np(e) : "error " + std::to_string(e);
#else
  std::string text = strerror(e);
#endif
  if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return text;
}

Error StartProblem(const std::string& program) {
  if (program.find('/') != std::string::npos) return fileProblem(program);

  // The search goes on past files that cannot be executed, as exec's does;
  // the reason given is that of the first such file.
  const char* env = std::getenv("PATH");
  std::string_view dirs = env ? env : "/bin:/usr/bin";
  Error first;
  for (;;) {
    size_t colon = dirs.find(':');
    std::string dir(dirs.substr(0, colon));
    std::string path = (dir.empty() ? "." : dir) + "/" + program;
    struct stat st;
    if (::stat(path.c_str(), &st) == 0) {
      Error problem = fileProblem(path);
      if (!problem) return Error();
      if (!first) first = problem;
    }
    if (colon == std::string_view::npos) break;
    dirs.remove_prefix(colon + 1);
  }
  return first ? first : Error("executable file not found in $PATH");
}

}  // namespace probekit
