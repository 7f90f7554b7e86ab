#pragma once
// What the commands that run programs under test (test, matrix) share: the
// flags that choose and pace the tests, the programs' command lines, and the
// settling of a Runner before the run.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cmd/specprobe/flags.h"
#include "probekit/error.h"
#include "probekit/runner.h"
#include "probekit/text/duration.h"

namespace specprobe {

// The flags that choose and pace the tests, defined alike by every command
// that runs them.
struct RunFlags {
  const Flag& toml;
  const Flag& corpus;
  const Flag& run;
  const Flag& skip;
  const Flag& parallel;
  const Flag& timeout;
  const Flag& intAsFloat;
};
RunFlags defineRunFlags(FlagSet& flags);

// Puts the parsed run flags into r: the selection, the version, the
// parallelism, the time limit (already read with parseTimeout) and
// -int-as-float. The caller settles r afterwards (settleRunner).
void applyRunFlags(const RunFlags& f, probekit::Duration limit, probekit::Runner& r);

// Words of a command line: cut at runs of white space, no quoting.
std::vector<std::string> splitWords(std::string_view s);

// The values of a repeatable pattern flag, each cut at "," and trimmed;
// empty pieces stay.
std::vector<std::string> splitPatterns(const std::vector<std::string>& values);

// "invalid value for -NAME: N (must be 0 or more)" for a negative value.
probekit::Error checkNotNegative(const char* name, int64_t value);

// Reads -timeout: the duration syntax, and not below 0.
probekit::Error parseTimeout(const std::string& text, probekit::Duration& out);

// Lowers parallel to the number of slots whose programs the open-file limit
// lets run at once (programsPerSlot each: Runner::ProgramsPerSlot), saying
// so once on standard error; an error when not one slot fits.
probekit::Error fitParallelToFileLimit(const std::string& program, int programsPerSlot,
                                       int64_t& parallel);

// Puts in the corpus of -corpus DIR when it is given: the tests that DIR
// holds for r's version (probekit::ReadCorpusDir; namesOnly for list). A
// directory that cannot be read, is not in the corpus layout or holds no
// test of the version is an error, and so is a file that looks like a
// test's but is not used when r.SkipMustError is set. Without the flag,
// NewRunner puts in the carried corpus later. Call it before settleRunner.
// A directory marked with the version of its tests (version_mark.h) is read
// for that version when -toml was not given (versionGiven false), and
// refused when -toml names another. notes gets what the caller says on
// standard error before the run: the files left out. Every text is escaped
// for a terminal.
probekit::Error useCorpusFlag(const Flag& corpus, bool versionGiven, probekit::Runner& r,
                              bool namesOnly, std::vector<std::string>& notes);

// For a corpus read from a directory, what the version's exclusions leave
// out of it: "TOML 1.0.0 leaves out 2 tests of DIR by name, as tests of
// another version: valid/spec-1.1.0/a, invalid/b", escaped for a terminal;
// empty when they leave out nothing or the corpus is the carried one.
std::string excludedByVersion(const probekit::Runner& r);

// Puts in the version and the corpus (NewRunner), takes a pattern ending in
// ".toml" or ".json" for the test's name, adds the skip pattern that
// -int-as-float implies, and checks every run and skip pattern.
probekit::Error settleRunner(probekit::Runner& r);

// Adds the patterns of -skip-always (values cut at commas, as -skip's) to
// r's ImpliedSkips, taken and checked as -skip's are.
probekit::Error addSkipAlways(const std::vector<std::string>& values, probekit::Runner& r);

// A run whose -run patterns select no test is a mistake, not a pass: the
// error shows the patterns and how test names look. encoderTests says
// whether encoder tests can run (some encoder is given).
probekit::Error checkSelection(const probekit::Runner& r, bool encoderTests);

// Under -skip-must-err every -skip pattern must match a test of the run's
// version: one that matches none is a known failure that was renamed or
// removed, and would never be noticed again. The error names the patterns.
probekit::Error checkSkipsMatch(const probekit::Runner& r);

// Which commands are workers: -worker decoder, encoder or decoder,encoder.
struct WorkerKinds {
  bool decoder = false;
  bool encoder = false;
};
probekit::Error parseWorkerKinds(std::string_view value, WorkerKinds& out);

// A parser for a command line: a worker, or a program run once per test,
// held to outputLimit bytes per stream (a worker: per answer).
probekit::ParserPtr makeParser(std::vector<std::string> words, bool worker,
                               const std::string& version, size_t outputLimit);

// The environment variable that tells programs under test the TOML version
// of the run ("1.0.0" or "1.1.0"); workers also get it in every request.
inline constexpr const char* kVersionVariable = "SPECPROBE_TOML_VERSION";
// Puts it in this process's environment, which every program inherits. Call
// it before the run starts any thread.
void tellProgramsTheVersion(const std::string& version);

// Logical processors this process may run on; at least 1.
int64_t availableProcessors();

}  // namespace specprobe
