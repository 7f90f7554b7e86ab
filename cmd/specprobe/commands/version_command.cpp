#include <unistd.h>

#include <climits>

#include "cmd/specprobe/build_info.h"
#include "cmd/specprobe/commands/commands.h"
#include "cmd/specprobe/flags.h"

namespace specprobe {

namespace {

// The path of the running executable, or argument zero where the system
// does not tell.
std::string executablePath(const CommandLine& cl) {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf);
  if (n > 0 && static_cast<size_t>(n) < sizeof buf) return std::string(buf, static_cast<size_t>(n));
  return cl.argv.empty() ? "" : cl.argv[0];
}

}  // namespace

int cmdVersion(const CommandLine& cl) {
  FlagSet flags;
  const Flag& verbose = flags.boolean("v");
  if (probekit::Error err = flags.parse(cl.args)) fatal(cl, err.text());

  std::string out = versionLine() + "\n";
  if (verbose.on()) out += "\n" + buildRecord(executablePath(cl));
  writeOut(out);
  return 0;
}

}  // namespace specprobe
