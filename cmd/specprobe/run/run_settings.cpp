/*
 * Turns command-line flags into a probekit::Runner's settings and checks them. defineRunFlags
 * registers the flags, and applyRunFlags copies their values into the runner, with the timeout
 * parsed separately by parseTimeout. settleRunner then settles the runner, drops ".toml" and
 * ".json" endings from the patterns and checks them as globs. useCorpusFlag can replace the tests
 * with those of a directory. checkSelection and checkSkipsMatch list the runner's tests to make
 * sure -run and -skip match some, and they give no error when the listing fails, leaving that to
 * the run. Helpers split words and comma lists, fit -parallel to the open-file limit and pick a
 * parser.
 */
#include "cmd/specprobe/run/run_settings.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <thread>

#include "cmd/specprobe/files/version_mark.h"
#include "probekit/corpus/directory.h"
#include "probekit/corpus/glob.h"
#include "probekit/corpus/versions.h"
#include "probekit/process/running_programs.h"
#include "probekit/process/worker_parser.h"
#include "probekit/text/quote.h"

using probekit::Error;

namespace specprobe {

namespace {

// The six ASCII whitespace characters.
bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
  return s;
}

// The first invalid pattern ends the check, and the message names the flag it came from.
Error checkGlobs(const std::vector<std::string>& patterns, const char* flag) {
  for (const std::string& p : patterns) {
    if (!probekit::globValid(p))
      return Error("invalid glob pattern " + probekit::quoteCut(p) + " in " + flag +
                   ": syntax error in pattern");
  }
  return Error();
}

// "valid/bool/bool.toml" and ".json", the file names that "list" prints,
// stand for the test valid/bool/bool; no test name ends in either.
void dropFileEndings(std::vector<std::string>& patterns) {
  for (std::string& p : patterns) {
    for (std::string_view ending : {".toml", ".json"})
      if (p.ends_with(ending)) p.resize(p.size() - ending.size());
  }
}

}  // namespace

// The defaults are TOML 1.0.0, one program at a time per available processor, and "1s". The
// timeout stays text here; parseTimeout reads it, and the caller passes the result to
// applyRunFlags.
RunFlags defineRunFlags(FlagSet& flags) {
  return RunFlags{
      .toml = flags.text("toml", "1.0.0"),
      .corpus = flags.text("corpus"),
      .run = flags.textList("run"),
      .skip = flags.textList("skip"),
      .parallel = flags.integer("parallel", availableProcessors()),
      .timeout = flags.text("timeout", "1s"),
      .intAsFloat = flags.boolean("int-as-float"),
  };
}

// -run and -skip values are split at commas; the endings are dropped later, in settleRunner.
void applyRunFlags(const RunFlags& f, probekit::Duration limit, probekit::Runner& r) {
  r.RunTests = splitPatterns(f.run.list);
  r.SkipTests = splitPatterns(f.skip.list);
  r.Version = f.toml.text;
  r.Parallel = f.parallel.integer;
  r.Timeout = limit;
  r.IntAsFloat = f.intAsFloat.on();
}

// Runs of whitespace separate words, and leading or trailing whitespace gives no empty word: "  a
// b " gives {"a", "b"}.
std::vector<std::string> splitWords(std::string_view s) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && isSpace(s[i])) ++i;
    size_t start = i;
    while (i < s.size() && !isSpace(s[i])) ++i;
    if (i > start) words.emplace_back(s.substr(start, i - start));
  }
  return words;
}

// Each value is split on its own, and each piece is trimmed. Empty pieces are kept, so "a, ,b"
// gives "a", "", "b" and "a," gives "a", "".
std::vector<std::string> splitPatterns(const std::vector<std::string>& values) {
  std::vector<std::string> patterns;
  for (std::string_view v : values) {
    for (;;) {
      size_t comma = v.find(',');
      patterns.emplace_back(trim(v.substr(0, comma)));
      // With no comma left, substr(0, npos) above has already taken the whole rest.
      if (comma == std::string_view::npos) break;
      v.remove_prefix(comma + 1);
    }
  }
  return patterns;
}

// Zero is accepted.
Error checkNotNegative(const char* name, int64_t value) {
  if (value >= 0) return Error();
  return Error(std::string("invalid value for -") + name + ": " + std::to_string(value) +
               " (must be 0 or more)");
}

Error parseTimeout(const std::string& text, probekit::Duration& out) {
  if (Error err = probekit::parseDuration(text, out)) return err;
  // A negative limit would fail every test without running anything.
  if (out.count() < 0)
    return Error("invalid value for -timeout: " + probekit::quote(text) + " (must be 0 or more)");
  return Error();
}

namespace {

// "a, b, c and 4 more": the first names of a list, escaped for a terminal.
std::string someNames(const std::vector<std::string>& names) {
  // At most five names are shown. Seven give "a, b, c, d, e and 2 more".
  constexpr size_t kShown = 5;
  std::string out;
  for (size_t i = 0; i < names.size() && i < kShown; ++i)
    out += (i > 0 ? ", " : "") + probekit::escapeControls(names[i]);
  if (names.size() > kShown) out += " and " + std::to_string(names.size() - kShown) + " more";
  return out;
}

}  // namespace

Error useCorpusFlag(const Flag& corpus, bool versionGiven, probekit::Runner& r, bool namesOnly,
                    std::vector<std::string>& notes) {
  notes.clear();
  if (!corpus.present) return Error();
  if (corpus.text.empty()) return Error("-corpus needs a directory");
  // The version is settled before it is checked against the known versions and before the corpus
  // is read for it.
  r.Version = probekit::SettleVersion(std::move(r.Version));
  // A version that does not exist has no tests to read; the run says so.
  if (!probekit::versions().contains(r.Version)) return Error();
  if (Error err = useVersionMark(corpus.text, versionGiven, r.Version))
    return err.wrap("-corpus: ");
  // The names come from the directory: escaped, they cannot act on a
  // terminal.
  probekit::IgnoredFiles ignored;
  probekit::CorpusDirOptions options;
  options.namesOnly = namesOnly;
  // Error texts carry names from the directory, so they are escaped as well.
  if (Error err = probekit::ReadCorpusDir(corpus.text, r.Version, options, r.Files, ignored))
    return Error("-corpus: " + probekit::escapeControls(err.text()));
  // With -skip-must-err, files left out are an error. Three of them give the first name and " (and
  // 2 more)".
  if (!ignored.empty() && r.SkipMustError)
    return Error(
        "-corpus: " + probekit::escapeControls(ignored[0]) +
        (ignored.size() > 1 ? " (and " + std::to_string(ignored.size() - 1) + " more)" : "") +
        "; with -skip-must-err no file that looks like a test's is left out");
  for (const std::string& file : ignored)
    notes.push_back("-corpus: ignoring " + probekit::escapeControls(file));
  std::vector<std::string> names;
  // The list is taken from the files just read, so an empty directory is caught here.
  if (Error err = r.List(names)) return err;
  if (names.empty())
    return Error("-corpus: " + probekit::escapeControls(corpus.text) + " holds no test of TOML " +
                 r.Version);
  // Descriptions are checked only when whole files were read, not only names.
  if (!namesOnly)
    if (Error err = probekit::CheckDescriptions(*r.Files, names))
      return Error("-corpus: " + probekit::escapeControls(err.text()));
  return Error();
}

std::string excludedByVersion(const probekit::Runner& r) {
  std::vector<std::string> names;
  // Empty when there is no corpus, the corpus has no origin, listing the excluded names fails, or
  // nothing is excluded.
  if (!r.Files || r.Files->origin().empty() || r.Excluded(names) || names.empty()) return "";
  return "TOML " + r.Version + " leaves out " + std::to_string(names.size()) +
         (names.size() == 1 ? " test" : " tests") + " of " +
         probekit::escapeControls(r.Files->origin()) +
         " by name, as tests of another version: " + someNames(names);
}

Error settleRunner(probekit::Runner& r) {
  // Settled first, so the ending drop, the implied skip and the glob checks all act on the settled
  // runner.
  r = probekit::NewRunner(std::move(r));
  dropFileEndings(r.RunTests);
  dropFileEndings(r.SkipTests);
  // The 64-bit integer test holds values that a float cannot hold exactly.
  if (r.IntAsFloat)
    r.ImpliedSkips.push_back({"valid/integer/long",
                              "left out by -int-as-float: a float cannot hold its integers "
                              "exactly"});
  // -run is checked before -skip, and only the first invalid pattern is reported.
  if (Error err = checkGlobs(r.RunTests, "-run")) return err;
  return checkGlobs(r.SkipTests, "-skip");
}

Error addSkipAlways(const std::vector<std::string>& values, probekit::Runner& r) {
  std::vector<std::string> patterns = splitPatterns(values);
  dropFileEndings(patterns);
  if (Error err = checkGlobs(patterns, "-skip-always")) return err;
  // Each pattern becomes an implied skip that carries its reason.
  for (std::string& p : patterns)
    r.ImpliedSkips.push_back({std::move(p), "left out with -skip-always"});
  return Error();
}

// The programs that fit the open-file limit are divided among slots of programsPerSlot each, with
// a divisor of at least 1. For example, 100 programs at 2 per slot allow 50, so -parallel 64 is
// lowered to 50.
Error fitParallelToFileLimit(const std::string& program, int programsPerSlot, int64_t& parallel) {
  long long limit = 0;
  long long fits = probekit::ProgramsWithinFileLimit(limit) / std::max(programsPerSlot, 1);
  if (fits < 1)
    return Error("the open-file limit (" + std::to_string(limit) +
                 ") leaves no room to run a program; raise it with ulimit -n");
  // A value of 0 or less counts as 1 here, so it is never lowered and parallel keeps its value.
  int64_t wanted = std::max<int64_t>(parallel, 1);
  if (wanted <= fits) return Error();
  parallel = fits;
  // Said once, on standard error: the reports stay as they are.
  std::string line = program + ": -parallel " + std::to_string(wanted) + " lowered to " +
                     std::to_string(fits) + ": the open-file limit (" + std::to_string(limit) +
                     ") allows no more\n";
  // A failed write of the notice is ignored.
  if (::write(STDERR_FILENO, line.data(), line.size()) < 0) {
  }
  return Error();
}

// The first test that -run matches and that can run ends the check with no error. An error comes
// only when matches are all encoder tests without encoder tests allowed, or when nothing matches.
Error checkSelection(const probekit::Runner& r, bool encoderTests) {
  if (r.RunTests.empty()) return Error();
  std::vector<std::string> names;
  // A version that cannot be listed gives no error here.
  if (r.List(names)) return Error();  // the run reports a version it does not know
  const std::vector<probekit::Glob> run = probekit::compileGlobs(r.RunTests);
  bool encoderOnly = false;
  for (const std::string& name : names) {
    if (!probekit::anyGlobMatches(run, name)) continue;
    if (encoderTests || !name.starts_with("encoder/")) return Error();
    encoderOnly = true;
  }
  std::string patterns = probekit::quoteListCut(r.RunTests);
  if (encoderOnly)
    return Error("-run selects only encoder tests, which need an encoder: " + patterns);
  return Error("-run selects no test of TOML " + r.Version + ": " + patterns +
               "; a pattern matches whole test names, such as \"valid/bool/bool\", "
               "\"invalid/bool/just-t\" or \"encoder/bool/bool\" (\"valid/bool/*\" selects a "
               "directory)");
}

Error checkSkipsMatch(const probekit::Runner& r) {
  if (!r.SkipMustError || r.SkipTests.empty()) return Error();
  std::vector<std::string> names, stale;
  if (r.List(names)) return Error();  // the run has reported it
  // Each -skip pattern is tried against every test name, and a pattern given twice is named once.
  for (const std::string& p : r.SkipTests) {
    const probekit::Glob glob(p);
    bool matches = std::any_of(names.begin(), names.end(),
                               [&](const std::string& name) { return glob.matches(name); });
    if (!matches && std::find(stale.begin(), stale.end(), p) == stale.end()) stale.push_back(p);
  }
  if (stale.empty()) return Error();
  // One stale pattern is named as "pattern"; more are named as "patterns".
  std::string which = stale.size() == 1 ? "pattern " + probekit::quote(stale[0])
                                        : "patterns " + probekit::quoteList(stale);
  return Error("no test of TOML " + r.Version + " matches the -skip " + which +
               ": with -skip-must-err every -skip must match a test (renamed or removed?)");
}

// out is reset first, and the value is split like a -run value, so "decoder, encoder" works. An
// empty piece, as in "decoder,", is an invalid word.
Error parseWorkerKinds(std::string_view value, WorkerKinds& out) {
  out = WorkerKinds();
  for (const std::string& word : splitPatterns({std::string(value)})) {
    if (word == "decoder") {
      out.decoder = true;
    } else if (word == "encoder") {
      out.encoder = true;
    } else {
      return Error("invalid value for -worker: " + probekit::quote(std::string(value)) +
                   " (want decoder, encoder or decoder,encoder)");
    }
  }
  return Error();
}

// A worker parser also takes the TOML version; a command parser takes only the words and the
// output limit.
probekit::ParserPtr makeParser(std::vector<std::string> words, bool worker,
                               const std::string& version, size_t outputLimit) {
  if (worker)
    return std::make_shared<probekit::WorkerParser>(std::move(words), version, outputLimit);
  return std::make_shared<probekit::CommandParser>(std::move(words), outputLimit);
}

// The CPUs this process may run on come first. If that fails or gives 0, the hardware count is
// used, and then 1.
int64_t availableProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    int n = CPU_COUNT(&set);
    if (n > 0) return n;
  }
  unsigned n = std::thread::hardware_concurrency();
  return n > 0 ? n : 1;
}

// Overwrites any value already set, so every program started afterwards inherits this version in
// its environment.
void tellProgramsTheVersion(const std::string& version) {
  ::setenv(kVersionVariable, version.c_str(), 1);
}

}  // namespace specprobe
