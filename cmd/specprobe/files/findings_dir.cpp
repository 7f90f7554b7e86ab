/*
 * Guards and fills the -out directory of fuzz findings. Before a run, checkFindingsDir makes the
 * directory if it is missing and walks three levels with lstat, so links count as neither files
 * nor directories. It rejects the first entry out of place, compares the version mark, and opens a
 * file to learn early whether writing works. After the run, writeFindingFiles writes
 * .gitattributes and the mark, then each finding's files. It records paths per finding and removes
 * the files of a finding whose writing fails.
 */
#include "cmd/specprobe/files/findings_dir.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "cmd/specprobe/files/report_file.h"
#include "cmd/specprobe/files/version_mark.h"
#include "cmd/specprobe/files/write_files.h"
#include "probekit/text/quote.h"

using probekit::Error;

namespace specprobe {

namespace {

constexpr const char* kGitAttributes = "*.toml  -text\n";

Error outError(const std::string& dir, const std::string& what) {
  return Error("-out " + probekit::quote(dir) + ": " + what);
}

Error notFindings(const std::string& dir, const std::string& entry) {
  return Error("-out " + probekit::quote(dir) +
               " holds files that are not fuzz findings: " + probekit::quote(entry));
}

// The names in a directory, or an error.
Error listDir(const std::string& path, std::vector<std::string>& names) {
  // closedir is the deleter, so the handle is closed on every return, the early ones included.
  std::unique_ptr<DIR, int (*)(DIR*)> d(opendir(path.c_str()), closedir);
  if (!d) return Error(std::string("open ") + path + ": " + std::strerror(errno));
  while (const dirent* e = readdir(d.get())) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  return Error();
}

// What lstat says: a directory, a regular file, or something else.
mode_t kindOf(const std::string& path) {
  struct stat st {};
  // A failed lstat gives 0, which matches neither S_IFREG nor S_IFDIR, so such an entry is
  // rejected as out of place.
  if (lstat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & S_IFMT;
}

}  // namespace

Error checkFindingsDir(const std::string& dir, const std::string& version) {
  struct stat st {};
  // Only a missing directory is made; any other stat failure is reported as it is.
  if (stat(dir.c_str(), &st) != 0) {
    if (errno != ENOENT) return outError(dir, std::strerror(errno));
    if (Error err = makeDirs(dir)) return outError(dir, err.text());
  } else if (!S_ISDIR(st.st_mode)) {
    return outError(dir, "not a directory");
  }
  std::vector<std::string> top;
  if (Error err = listDir(dir, top)) return outError(dir, err.text());
  for (const std::string& name : top) {
    const std::string path = joinPath(dir, name);
    // The two bookkeeping names pass only as regular files. Anything else under those names fails
    // the next test and is rejected.
    if ((name == ".gitattributes" || name == kVersionMark) && kindOf(path) == S_IFREG) continue;
    if ((name != "valid" && name != "invalid") || kindOf(path) != S_IFDIR)
      return notFindings(dir, name);
    std::vector<std::string> groups;
    if (Error err = listDir(path, groups)) return outError(dir, err.text());
    for (const std::string& group : groups) {
      const std::string groupPath = joinPath(path, group);
      if (group != "fuzz" || kindOf(groupPath) != S_IFDIR)
        return notFindings(dir, name + "/" + group);
      std::vector<std::string> files;
      if (Error err = listDir(groupPath, files)) return outError(dir, err.text());
      for (const std::string& file : files) {
        if (!probekit::search::IsFindingFileName(file) ||
            kindOf(joinPath(groupPath, file)) != S_IFREG)
          return notFindings(dir, name + "/" + group + "/" + file);
      }
    }
  }
  std::string marked;
  if (Error err = readVersionMark(dir, marked)) return outError(dir, err.text());
  if (!marked.empty() && marked != version)
    return outError(dir, "holds findings of TOML " + marked + ", and this run is for TOML " +
                             version + ": give another directory");
  // Whether files can be made there, found out now rather than after the run.
  ReportFile probe;
  // The probe uses the .gitattributes name, which the walk above already allows, so it leaves no
  // file that a later check would refuse.
  if (Error err = probe.open(joinPath(dir, ".gitattributes"))) return outError(dir, err.text());
  return Error();
}

Error writeFindingFiles(const std::string& dir, const std::string& version,
                        const std::vector<std::vector<probekit::search::FindingFile>>& findings,
                        std::vector<std::vector<std::string>>& written) {
  // One empty entry per finding, so the indexes match findings even when writing stops early.
  written.assign(findings.size(), {});
  // These two go first; a failure here returns before any finding is written and leaves every
  // entry of written empty.
  if (Error err = writeFileBelow(dir, ".gitattributes", kGitAttributes, 0666)) return err;
  if (Error err = writeVersionMark(dir, version)) return err;
  for (size_t i = 0; i < findings.size(); ++i) {
    for (const auto& f : findings[i]) {
      if (Error err = writeFileBelow(dir, f.path, f.data, 0666)) {
        // Unlinks every file of this finding, those not yet reached included; earlier findings and
        // their entries in written stay.
        for (const auto& g : findings[i]) unlink(joinPath(dir, g.path).c_str());
        written[i].clear();
        return err;
      }
      written[i].push_back(f.path);
    }
  }
  return Error();
}

}  // namespace specprobe
