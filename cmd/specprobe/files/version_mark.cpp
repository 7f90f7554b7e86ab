/*
 * Reads, writes and reconciles the mark that names the TOML version a test directory holds.
 * useVersionMark keeps the caller's version when there is no mark or it agrees, and adopts the
 * marked one only when -toml was not given. writeVersionMark goes through writeFileBelow, so a
 * link at the mark's place is replaced rather than written through.
 */
#include "cmd/specprobe/files/version_mark.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "cmd/specprobe/files/read_file.h"
#include "cmd/specprobe/files/write_files.h"
#include "probekit/corpus/versions.h"
#include "probekit/text/quote.h"

using probekit::Error;

namespace specprobe {

Error readVersionMark(const std::string& dir, std::string& version) {
  version.clear();
  const std::string path = joinPath(dir, kVersionMark);
  struct stat st {};
  // lstat, not stat, so a link named like the mark fails the regular-file check below. ENOENT
  // means no mark: success with version left empty.
  if (lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return Error();
    return Error(path + ": " + std::strerror(errno));
  }
  if (!S_ISREG(st.st_mode)) return Error(path + ": not a regular file");
  std::string text;
  if (Error err = readWholeFile(path, text, 64)) return err;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  if (!probekit::versions().contains(text))
    return Error(path + ": " + probekit::quote(text) +
                 " is not a TOML version (\"1.0.0\" or \"1.1.0\")");
  version = text;
  return Error();
}

Error writeVersionMark(const std::string& dir, const std::string& version) {
  return writeFileBelow(dir, kVersionMark, version + "\n", 0666);
}

Error useVersionMark(const std::string& dir, bool versionGiven, std::string& version) {
  std::string marked;
  if (Error err = readVersionMark(dir, marked)) return err;
  if (marked.empty() || marked == version) return Error();
  if (!versionGiven) {
    version = marked;
    return Error();
  }
  return Error(dir + " holds tests of TOML " + marked + " (its " + kVersionMark +
               " says so), and -toml asks for " + version +
               ": leave -toml out, or give the version of the tests");
}

}  // namespace specprobe
