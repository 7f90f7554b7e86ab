// Settling a runner's version and corpus, and listing the test names of a
// version.

#include <algorithm>

#include "probekit/corpus/glob.h"
#include "probekit/corpus/versions.h"
#include "probekit/runner.h"
#include "probekit/text/quote.h"

namespace probekit {

std::string SettleVersion(std::string version) {
  // "", "1.0" and "latest" settle to "1.0.0", and "1.1" settles to "1.1.0". Other text passes
  // through unchanged, so "Latest" stays "Latest".
  if (version.empty() || version == "1.0" || version == "latest") return "1.0.0";
  if (version == "1.1") return "1.1.0";
  return version;
}

Runner NewRunner(Runner r) {
  r.Version = SettleVersion(std::move(r.Version));
  if (!r.Files) r.Files = TestCases();
  return r;
}

namespace {

// The exclusions of a version; a pattern for valid tests also drops the
// encoder twins. An error for a version that is not in the table.
Error exclusionsOf(const std::string& version, std::vector<std::string>& exclude) {
  const auto& table = versions();
  auto it = table.find(version);
  if (it == table.end()) {
    std::string supported;
    for (const auto& [name, spec] : table) {
      // Names are joined with `", "`, and the outer quotes come from the message, which gives
      // "1.0.0", "1.1.0".
      if (!supported.empty()) supported += "\", \"";
      supported += name;
    }
    return Error("probekit.Runner.Run: unknown version: " + quote(version) + " (supported: \"" +
                 supported + "\")");
  }
  // Follows the inherit chain and collects every version's exclusions. It stops at an empty
  // inherit or at a name that is not in the table.
  for (auto spec = it;;) {
    std::vector<std::string> own = spec->second.exclude;
    for (const auto& p : spec->second.exclude)
      if (p.compare(0, 5, "valid") == 0) own.push_back("encoder" + p.substr(5));
    exclude.insert(exclude.end(), own.begin(), own.end());
    if (spec->second.inherit.empty()) break;
    spec = table.find(spec->second.inherit);
    if (spec == table.end()) break;
  }
  return {};
}

}  // namespace

Error Runner::List(std::vector<std::string>& names) const {
  names.clear();
  std::vector<std::string> exclude;
  if (Error err = exclusionsOf(Version, exclude)) return err;
  for (const char* top : {"valid", "encoder", "invalid"}) {
    if (Error err = findTOML(top, names, exclude)) {
      // On failure names is cleared, so a caller never sees a partial list.
      names.clear();
      return err.wrap(std::string("reading \"") + top + "/\": ");
    }
  }
  return {};
}

Error Runner::Excluded(std::vector<std::string>& names) const {
  names.clear();
  std::vector<std::string> all, listed;
  // All valid and invalid names are listed with no exclusions, and those missing from the
  // version's sorted list are the excluded ones.
  if (Error err = List(listed)) return err;
  for (const char* top : {"valid", "invalid"})
    if (Error err = findTOML(top, all, {})) return err;
  std::sort(listed.begin(), listed.end());
  for (std::string& name : all)
    if (!std::binary_search(listed.begin(), listed.end(), name)) names.push_back(std::move(name));
  return {};
}

Error Runner::findTOML(const std::string& top, std::vector<std::string>& names,
                       const std::vector<std::string>& exclude) const {
  // A missing tree or top directory gives no names and no error.
  if (!Files || !Files->exists(top)) return {};
  const std::vector<Glob> excluded = compileGlobs(exclude);
  return Files->walk(top, [&](const std::string& path, const FileTree::Entry& entry) {
    constexpr std::string_view ending = ".toml";
    // Only files ending in ".toml" count. Directories and other files, such as "notes.multi" or
    // ".json", are passed over.
    if (entry.dir || path.size() < ending.size() ||
        path.compare(path.size() - ending.size(), ending.size(), ending) != 0)
      return Error();
    std::string name = path.substr(0, path.size() - ending.size());
    // Patterns are matched against the name without ".toml", so "valid/a/one.toml" is tested as
    // "valid/a/one".
    if (!anyGlobMatches(excluded, name)) names.push_back(std::move(name));
    return Error();
  });
}

}  // namespace probekit
