#include "probekit/corpus/directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <utility>

#include "probekit/runner.h"
#include "probekit/text/quote.h"
#include "probekit/toml/utf8.h"

namespace probekit {

namespace {

// A test document of several megabytes is already far beyond any real one;
// the cap keeps a wrong file from filling memory.
constexpr size_t kMaxTestFile = size_t{64} << 20;
// Links can make a small tree look endless without a loop (each directory
// linking twice to the next); the walk gives up long before that hurts.
constexpr size_t kMaxEntries = 1000000;

bool endsWith(std::string_view s, std::string_view end) {
  return s.size() >= end.size() && s.substr(s.size() - end.size()) == end;
}

std::string stem(std::string_view file) {
  for (std::string_view end : {".toml", ".json"})
    if (endsWith(file, end)) return std::string(file.substr(0, file.size() - end.size()));
  return std::string(file);
}

Error systemError(const std::string& what, const std::string& path) {
  return Error(what + " " + path + ": " + std::strerror(errno));
}

// O_NONBLOCK: a FIFO that happens to be named NAME.toml is refused below
// rather than waited on.
Error readRegularFile(const std::string& path, std::string& out) {
  out.clear();
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return systemError("open", path);
  struct stat st;
  Error err;
  if (::fstat(fd, &st) != 0) {
    err = systemError("stat", path);
  } else if (!S_ISREG(st.st_mode)) {
    err = Error(path + ": not a regular file");
  } else if (static_cast<unsigned long long>(st.st_size) > kMaxTestFile) {
    err = Error(path + ": larger than " + std::to_string(kMaxTestFile) + " bytes");
  } else {
    out.resize(static_cast<size_t>(st.st_size));
    size_t have = 0;
    while (have < out.size()) {
      ssize_t n = ::read(fd, out.data() + have, out.size() - have);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        err = systemError("read", path);
        break;
      }
      if (n == 0) break;  // shrank while read
      have += static_cast<size_t>(n);
    }
    out.resize(have);
  }
  ::close(fd);
  if (err) out.clear();
  return err;
}

class DirReader {
 public:
  explicit DirReader(std::string dir) : dir_(std::move(dir)) {}

  std::string full(const std::string& rel) const { return dir_ + "/" + rel; }

  // Every NAME.toml and NAME.json below rel, a directory of the corpus.
  Error walk(const std::string& rel, std::vector<std::pair<dev_t, ino_t>>& above) {
    const std::string path = full(rel);
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return systemError("stat", path);
    for (const auto& [dev, ino] : above)
      if (dev == st.st_dev && ino == st.st_ino)
        return Error(path + ": a symbolic link that leads back to a directory above it");
    std::vector<std::string> names;
    if (Error err = entries(path, names)) return err;
    above.emplace_back(st.st_dev, st.st_ino);
    for (const std::string& name : names) {
      if (++visited_ > kMaxEntries)
        return Error(dir_ + ": more than " + std::to_string(kMaxEntries) +
                     " entries below valid/ and invalid/ (links to directories?)");
      const std::string child = rel + "/" + name;
      const bool test = endsWith(name, ".toml") || endsWith(name, ".json");
      struct stat cst;
      if (::stat(full(child).c_str(), &cst) != 0) {
        // A broken link that is no test's file is no concern of the run.
        if (test) return systemError("stat", full(child));
        continue;
      }
      if (S_ISDIR(cst.st_mode)) {
        if (Error err = walk(child, above)) return err;
      } else if (test) {
        if (Error err = CheckTestName(child)) return Error(full(child) + ": " + err.text());
        files_.insert(child);
      }
    }
    above.pop_back();
    return Error();
  }

  // The names in a directory, in byte order, without "." and hidden ones.
  static Error entries(const std::string& path, std::vector<std::string>& names) {
    DIR* d = ::opendir(path.c_str());
    if (d == nullptr) return systemError("open", path);
    errno = 0;
    while (const dirent* e = ::readdir(d)) {
      if (e->d_name[0] != '.') names.emplace_back(e->d_name);
      errno = 0;
    }
    Error err = errno != 0 ? systemError("read", path) : Error();
    ::closedir(d);
    std::sort(names.begin(), names.end());
    return err;
  }

  // The files of the tests that a file list names.
  Error fromList(const std::string& listPath, const std::string& text) {
    std::vector<std::string> names;
    if (Error err = ParseFileList(text, names)) return Error(listPath + ": " + err.text());
    for (const std::string& name : names) {
      files_.insert(name + ".toml");
      if (name.starts_with("valid/")) files_.insert(name + ".json");
    }
    return Error();
  }

  // Reads the collected files into a tree; a valid test without its
  // description is an error.
  Error build(FileTreePtr& out) {
    auto tree = std::make_shared<FileTree>();
    tree->add(".", {true, "", 0755, 0});
    for (const std::string& file : files_) {
      if (file.starts_with("valid/") && endsWith(file, ".toml") &&
          !files_.contains(stem(file) + ".json"))
        return Error(full(file) + ": a valid test needs its expected JSON description beside it, " +
                     full(stem(file) + ".json"));
      // Only a valid test's description is read, and only beside its test.
      if (endsWith(file, ".json") &&
          (!file.starts_with("valid/") || !files_.contains(stem(file) + ".toml")))
        continue;
      for (size_t slash = file.find('/'); slash != std::string::npos;
           slash = file.find('/', slash + 1))
        AddCorpusEntry(*tree, file.substr(0, slash), {true, "", 0755, 0});
      std::string data;
      if (Error err = readRegularFile(full(file), data)) return err;
      AddCorpusEntry(*tree, file, {false, std::move(data), 0644, 0});
    }
    out = std::move(tree);
    return Error();
  }

 private:
  std::string dir_;
  std::set<std::string> files_;  // relative paths
  size_t visited_ = 0;
};

bool isDirectory(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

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

Error ParseFileList(std::string_view text, std::vector<std::string>& names) {
  names.clear();
  std::set<std::string> seen;
  size_t number = 0;
  while (!text.empty()) {
    ++number;
    size_t eol = text.find('\n');
    std::string_view line = text.substr(0, eol);
    text.remove_prefix(eol == std::string_view::npos ? text.size() : eol + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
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
    if (seen.insert(name).second) names.push_back(std::move(name));
  }
  return Error();
}

Error ReadCorpusDir(const std::string& dir, const std::string& version, FileTreePtr& out) {
  struct stat st;
  if (::stat(dir.c_str(), &st) != 0) return systemError("open", dir);
  if (!S_ISDIR(st.st_mode)) return Error(dir + " is not a directory");
  DirReader reader(dir);

  const std::string listPath = reader.full("files-toml-" + version);
  if (::stat(listPath.c_str(), &st) == 0) {
    std::string text;
    if (Error err = readRegularFile(listPath, text)) return err;
    if (Error err = reader.fromList(listPath, text)) return err;
    return reader.build(out);
  }

  bool any = false;
  for (const char* top : {"valid", "invalid"}) {
    if (!isDirectory(reader.full(top))) continue;
    any = true;
    std::vector<std::pair<dev_t, ino_t>> above;
    above.emplace_back(st.st_dev, st.st_ino);
    if (Error err = reader.walk(top, above)) return err;
  }
  if (!any)
    return Error(dir +
                 " holds neither a valid nor an invalid directory: it is not in the corpus layout "
                 "(valid/NAME.toml with valid/NAME.json, invalid/NAME.toml)");
  return reader.build(out);
}

}  // namespace probekit
