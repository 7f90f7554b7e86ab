#include "cmd/specprobe/command_line.h"

#include <cstdio>
#include <cstdlib>

namespace specprobe {

std::string programName(std::string_view argv0) {
  while (argv0.size() > 1 && argv0.back() == '/') argv0.remove_suffix(1);
  size_t slash = argv0.rfind('/');
  if (slash != std::string_view::npos && argv0.size() > 1) argv0.remove_prefix(slash + 1);
  return std::string(argv0);
}

void fatal(const CommandLine& cl, std::string_view message) {
  std::fflush(stdout);
  std::string line;
  if (!cl.program.empty()) line = cl.program + ": ";
  line.append(message);
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::exit(1);
}

void writeOut(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

}  // namespace specprobe
