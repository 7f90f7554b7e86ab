/*
 * Implements the copy command. It reads the -toml version (default 1.0.0) and exactly one
 * destination directory, then lists that version's corpus files and adds .gitattributes. It
 * creates the destination, writes each file below it and writes version.toml last. Any failure
 * ends the process through fatal, and files already written stay in place.
 */
#include "cmd/specprobe/build_info.h"
#include "cmd/specprobe/commands/commands.h"
#include "cmd/specprobe/files/write_files.h"
#include "cmd/specprobe/flags.h"
#include "cmd/specprobe/web_addresses.h"
#include "probekit/corpus/version_files.h"

using probekit::Error;

namespace specprobe {

namespace {

// Records where a copied directory came from and how to refresh it.
std::string versionToml() {
  // The src and version values are single-quoted, so they are TOML literal strings with no
  // escapes.
  return std::string("# Update with:\n") + "#     rm -r [this-dir]\n" +
         "#     specprobe copy [this-dir]\n" + "src     = '" + kHomePage + "'\n" + "version = '" +
         versionString() + "'\n";
}

// Writes one corpus file below dest; files written before stay on failure.
Error copyOne(const probekit::FileTree& corpus, const std::string& dest, const std::string& path) {
  std::string data;
  if (Error err = corpus.readFile(path, data)) return err;
  return writeFileBelow(dest, path, data, 0666);
}

}  // namespace

int cmdCopy(const CommandLine& cl) {
  FlagSet flags;
  const Flag& toml = flags.text("toml", "1.0.0");
  if (Error err = flags.parse(cl.args)) fatal(cl, err.text());
  if (flags.remaining().size() != 1) fatal(cl, "need exactly one destination directory");
  const std::string& dest = flags.remaining()[0];

  // Only Version is set before NewRunner fills in the rest, including the Files tree that the copy
  // loop reads from.
  probekit::Runner r;
  r.Version = toml.text;
  r = probekit::NewRunner(std::move(r));
  std::vector<std::string> files;
  if (Error err = probekit::ListFiles(r, files)) fatal(cl, err.text());
  // .gitattributes is appended after the listing so that it is copied with the rest.
  files.push_back(".gitattributes");

  if (Error err = makeDirs(dest)) fatal(cl, err.text());
  for (const std::string& path : files) {
    if (Error err = copyOne(*r.Files, dest, path)) fatal(cl, err.text());
  }
  // version.toml is written with mode 0644, while the corpus files are written with 0666.
  if (Error err = writeFileBelow(dest, "version.toml", versionToml(), 0644)) fatal(cl, err.text());
  return 0;
}

}  // namespace specprobe
