/*
 * Prints the corpus files for a TOML version, one per line, or as a JSON array with -json. The
 * version and -corpus are settled through a probekit Runner. Notes about the corpus go to standard
 * error before the list.
 */
#include "cmd/specprobe/commands/commands.h"
#include "cmd/specprobe/commands/corpus_files.h"
#include "cmd/specprobe/flags.h"
#include "cmd/specprobe/run/run_settings.h"
#include "probekit/corpus/version_files.h"

using probekit::Error;

namespace specprobe {

int cmdList(const CommandLine& cl) {
  FlagSet flags;
  const Flag& toml = flags.text("toml", "1.0.0");
  const Flag& json = flags.boolean("json");
  const Flag& corpus = flags.text("corpus");
  if (Error err = flags.parse(cl.args)) fatal(cl, err.text());

  probekit::Runner r;
  r.Version = toml.text;
  std::vector<std::string> notes;
  if (Error err = useCorpusFlag(corpus, toml.present, r, /*namesOnly=*/true, notes))
    fatal(cl, err.text());
  r = probekit::NewRunner(std::move(r));
  // Files that the version leaves out of the -corpus selection are reported as a note, not as an
  // error.
  if (std::string excluded = excludedByVersion(r); !excluded.empty())
    notes.push_back("-corpus: " + excluded);
  for (const std::string& note : notes) printError(cl, note);
  std::vector<std::string> files;
  if (Error err = probekit::ListFiles(r, files)) fatal(cl, err.text());

  if (json.on()) {
    writeOut(formatListJSON(files));
    return 0;
  }
  std::string out;
  for (const std::string& f : files) out += f + "\n";
  writeOut(out);
  return 0;
}

}  // namespace specprobe
