#include "probekit/corpus/directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <utility>

#include "probekit/corpus/disk_file.h"
#include "probekit/judge/expected_check.h"
#include "probekit/text/quote.h"
#include "probekit/toml/utf8.h"

namespace probekit {

namespace {

// Links can make a small tree look endless without a loop (each directory
// linking twice to the next); the walk gives up long before that hurts.
constexpr size_t kMaxEntries = 1000000;

bool endsWith(std::string_view s, std::string_view end) {
  return s.size() >= end.size() && s.substr(s.size() - end.size()) == end;
}

bool isTestFileName(std::string_view name) {
  return endsWith(name, ".toml") || endsWith(name, ".json");
}

// NAME.TOML, NAME.toml.txt, NAME.json~: meant as a test's file, perhaps,
// but not named as one.
bool looksLikeTestFile(std::string_view name) {
  std::string low(name);
  for (char& c : low)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return low.find(".toml") != std::string::npos || low.find(".json") != std::string::npos;
}

std::string stem(std::string_view file) {
  for (std::string_view end : {".toml", ".json"})
    if (endsWith(file, end)) return std::string(file.substr(0, file.size() - end.size()));
  return std::string(file);
}

Error systemError(const std::string& what, const std::string& path, int err = errno) {
  return Error(what + " " + path + ": " + std::strerror(err));
}

// A file or directory of the corpus as looked at, never opened.
struct Found {
  bool missing = false;  // nothing there, or a link that leads nowhere
  std::string real;      // its path without symbolic links
  mode_t type = 0;       // S_IFDIR, S_IFREG, ...
  uint64_t size = 0;
  dev_t dev = 0;
  ino_t ino = 0;
};

// A file that a test needs, and the line of the file list that names it
// (0 when the directory was walked).
struct Wanted {
  size_t line = 0;
  bool looked = false;
  Found found;
};

class DirReader {
 public:
  explicit DirReader(std::string dir) : dir_(std::move(dir)) {}

  std::string full(const std::string& rel) const { return dir_ + "/" + rel; }

  Error start() {
    char* real = ::realpath(dir_.c_str(), nullptr);
    if (real == nullptr) return systemError("open", dir_);
    root_ = real;
    std::free(real);
    return Error();
  }

  // Where rel leads and what it is, found without opening anything. A
  // symbolic link may lead anywhere inside the directory, never outside it.
  Error look(const std::string& rel, Found& out) const {
    out = Found();
    char* real = ::realpath(full(rel).c_str(), nullptr);
    if (real == nullptr) {
      out.missing = errno == ENOENT;
      return systemError("open", full(rel));
    }
    out.real = real;
    std::free(real);
    if (out.real != root_ && !out.real.starts_with(root_ == "/" ? "/" : root_ + "/"))
      return Error(full(rel) + ": a symbolic link that leads outside " + dir_);
    struct stat st;
    if (::lstat(out.real.c_str(), &st) != 0) return systemError("stat", full(rel));
    out.type = st.st_mode & S_IFMT;
    out.size = static_cast<uint64_t>(st.st_size);
    out.dev = st.st_dev;
    out.ino = st.st_ino;
    return Error();
  }

  // Every test's file below rel, a directory of the corpus that look found.
  Error walk(const std::string& rel, const Found& self,
             std::vector<std::pair<dev_t, ino_t>>& above) {
    for (const auto& [dev, ino] : above)
      if (dev == self.dev && ino == self.ino)
        return Error(full(rel) + ": a symbolic link that leads back to a directory above it");
    std::vector<std::string> names;
    if (Error err = entries(self.real, full(rel), names)) return err;
    above.emplace_back(self.dev, self.ino);
    for (const std::string& name : names) {
      if (++visited_ > kMaxEntries)
        return Error(dir_ + ": more than " + std::to_string(kMaxEntries) +
                     " entries below valid/ and invalid/ (links to directories?)");
      if (Error err = visit(rel + "/" + name, name, above)) return err;
    }
    above.pop_back();
    return Error();
  }

  // The files of the tests that a file list names.
  Error fromList(const std::string& listRel, const std::string& text) {
    std::vector<std::string> names;
    std::vector<size_t> lines;
    if (Error err = ParseFileList(text, names, &lines)) return err.wrap(full(listRel) + ": ");
    list_ = listRel;
    for (size_t i = 0; i < names.size(); ++i) {
      files_[names[i] + ".toml"].line = lines[i];
      if (names[i].starts_with("valid/")) files_[names[i] + ".json"].line = lines[i];
    }
    return Error();
  }

  // Puts the files of the tests in a tree, which reads them when asked; a
  // valid test without its description is an error, a description without
  // its test is ignored.
  Error build(const CorpusDirOptions& options, FileTreePtr& out, IgnoredFiles& ignored) {
    auto tree = std::make_shared<FileTree>();
    tree->setOrigin(dir_);
    tree->add(".", {true, "", 0755, 0});
    for (auto& entry : files_) {
      // Named, not bound: a lambda below takes them (clang 14).
      const std::string& file = entry.first;
      Wanted& wanted = entry.second;
      const bool json = endsWith(file, ".json");
      const std::string pair = stem(file) + (json ? ".toml" : ".json");
      auto noDescription = [&](const std::string& toml, const std::string& json) {
        return inList(wanted, Error(full(toml) +
                                    ": a valid test needs its expected JSON description "
                                    "beside it, " +
                                    full(json)));
      };
      if (!json && file.starts_with("valid/") && !files_.contains(pair))
        return noDescription(file, pair);
      if (json && file.starts_with("invalid/")) {
        ignored.push_back(full(file) + ": an invalid test has no expected description");
        continue;
      }
      if (json && !files_.contains(pair)) {
        ignored.push_back(full(file) + ": no test " + full(pair) + " beside it");
        continue;
      }
      if (!wanted.looked) {
        Error err = look(file, wanted.found);
        // A file list names a valid test by either file; the other must be there.
        if (err && json && wanted.found.missing) return noDescription(pair, file);
        if (err) return inList(wanted, err);
      }
      if (wanted.found.type != S_IFREG)
        return inList(wanted, Error(full(file) + ": not a regular file"));
      if (!options.namesOnly && wanted.found.size > kMaxTestFile)
        return inList(wanted, TooLargeError(full(file), wanted.found.size));
      // Read only when the test runs, but known to be readable now.
      if (!options.namesOnly &&
          ::faccessat(AT_FDCWD, wanted.found.real.c_str(), R_OK, AT_EACCESS) != 0)
        return inList(wanted, systemError("open", full(file)));
      for (size_t slash = file.find('/'); slash != std::string::npos;
           slash = file.find('/', slash + 1))
        AddCorpusEntry(*tree, file.substr(0, slash), {true, "", 0755, 0});
      AddCorpusEntry(*tree, file, FileTree::Entry::OnDisk(wanted.found.real, wanted.found.size));
    }
    out = std::move(tree);
    return Error();
  }

  IgnoredFiles& ignoredNames() { return ignoredNames_; }

 private:
  // One entry of a directory that walk visits.
  Error visit(const std::string& child, const std::string& name,
              std::vector<std::pair<dev_t, ino_t>>& above) {
    const bool test = isTestFileName(name);
    Found found;
    if (Error err = look(child, found)) {
      // A broken link that is no test's file is no concern of the run.
      return found.missing && !test ? Error() : err;
    }
    if (found.type == S_IFDIR) return walk(child, found, above);
    if (test) {
      if (Error err = CheckTestName(child)) return Error(full(child) + ": " + err.text());
      Wanted& w = files_[child];
      w.looked = true;
      w.found = std::move(found);
    } else if (looksLikeTestFile(name)) {
      ignoredNames_.push_back(full(child) +
                              ": not a test's file name (NAME.toml, and NAME.json beside it)");
    }
    return Error();
  }

  // A problem of a file that the file list names says the list's line.
  Error inList(const Wanted& w, const Error& err) const {
    if (w.line == 0) return err;
    return err.wrap(full(list_) + ", line " + std::to_string(w.line) + ": ");
  }

  // The names in a directory, in byte order, without "." and hidden ones.
  static Error entries(const std::string& real, const std::string& shown,
                       std::vector<std::string>& names) {
    DIR* d = ::opendir(real.c_str());
    if (d == nullptr) return systemError("open", shown);
    errno = 0;
    while (const dirent* e = ::readdir(d)) {
      if (e->d_name[0] != '.') names.emplace_back(e->d_name);
      errno = 0;
    }
    Error err = errno != 0 ? systemError("read", shown) : Error();
    ::closedir(d);
    std::sort(names.begin(), names.end());
    return err;
  }

  std::string dir_;                      // as given, for messages
  std::string root_;                     // without symbolic links
  std::string list_;                     // the file list, when the tests come from one
  std::map<std::string, Wanted> files_;  // by path in the corpus
  IgnoredFiles ignoredNames_;
  size_t visited_ = 0;
};

}  // namespace

Error CheckTestName(std::string_view path) {
  if (!path.starts_with("valid/") && !path.starts_with("invalid/"))
    return Error("a test lies below valid/ or invalid/");
  if (toml::findInvalidUtf8(path) != std::string_view::npos)
    return Error("a test name must be valid UTF-8");
  size_t start = 0;
  for (;;) {
    size_t end = std::min(path.find('/', start), path.size());
    std::string_view part = path.substr(start, end - start);
    if (part.empty() || part[0] == '.')
      return Error("a part of a test name must not be empty or begin with \".\"");
    for (unsigned char c : part) {
      bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                c == '-' || c == '_' || c == '.' || c == '+' || c >= 0x80;
      // -run patterns, the known-failures script and the reports take test
      // names as they are: a blank, quote, glob character or comma would
      // change what they select or run.
      if (!ok)
        return Error("a test name may hold letters, digits, \"-\", \"_\", \".\" and \"+\", not " +
                     quote(std::string(1, static_cast<char>(c))));
    }
    if (end == path.size()) return Error();
    start = end + 1;
  }
}

Error ParseFileList(std::string_view text, std::vector<std::string>& names,
                    std::vector<size_t>* lines) {
  names.clear();
  if (lines) lines->clear();
  std::map<std::string, size_t> seen;
  size_t number = 0;
  while (!text.empty()) {
    ++number;
    size_t eol = text.find('\n');
    std::string_view line = text.substr(0, eol);
    text.remove_prefix(eol == std::string_view::npos ? text.size() : eol + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    // "./valid/a.toml", as find prints it, is the list's own directory.
    while (line.starts_with("./")) line.remove_prefix(2);
    if (line.empty()) continue;
    Error err;
    if (!endsWith(line, ".toml") && !endsWith(line, ".json"))
      err = Error("a line names a test's .toml or .json file");
    else
      err = CheckTestName(line);
    if (err)
      return Error("line " + std::to_string(number) + ", " + quote(std::string(line)) + ": " +
                   err.text());
    std::string name = stem(line);
    if (seen.emplace(name, number).second) {
      names.push_back(std::move(name));
      if (lines) lines->push_back(number);
    }
  }
  return Error();
}

Error ReadCorpusDir(const std::string& dir, const std::string& version,
                    const CorpusDirOptions& options, FileTreePtr& out, IgnoredFiles& ignored) {
  ignored.clear();
  struct stat st;
  if (::stat(dir.c_str(), &st) != 0) return systemError("open", dir);
  if (!S_ISDIR(st.st_mode)) return Error(dir + " is not a directory");
  DirReader reader(dir);
  if (Error err = reader.start()) return err;

  const std::string listRel = "files-toml-" + version;
  Found list;
  Error listErr = reader.look(listRel, list);
  if (listErr && !list.missing) return listErr;
  if (!listErr) {
    if (list.type != S_IFREG) return Error(reader.full(listRel) + ": not a regular file");
    if (list.size > kMaxTestFile) return TooLargeError(reader.full(listRel), list.size);
    std::string text;
    if (Error err = ReadDiskFile(list.real, text)) return err;
    if (Error err = reader.fromList(listRel, text)) return err;
  } else {
    bool any = false;
    for (const char* top : {"valid", "invalid"}) {
      Found found;
      if (Error err = reader.look(top, found); err && !found.missing) return err;
      if (found.missing || found.type != S_IFDIR) continue;
      any = true;
      std::vector<std::pair<dev_t, ino_t>> above;
      above.emplace_back(st.st_dev, st.st_ino);
      if (Error err = reader.walk(top, found, above)) return err;
    }
    if (!any)
      return Error(dir +
                   " holds neither a valid nor an invalid directory: it is not in the corpus "
                   "layout (valid/NAME.toml with valid/NAME.json, invalid/NAME.toml)");
  }

  ignored = reader.ignoredNames();
  return reader.build(options, out, ignored);
}

Error CheckDescriptions(const FileTree& tree, const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) {
    if (!name.starts_with("valid/")) continue;
    const std::string file = name + ".json";
    if (Error err = tree.readFile(file, text)) return err;
    if (Error err = CheckDescription(text)) return err.wrap(tree.origin() + "/" + file + ": ");
  }
  return Error();
}

}  // namespace probekit
