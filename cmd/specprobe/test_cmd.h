#pragma once
// The test command: its flags become a Runner and three report settings.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cmd/specprobe/progress.h"
#include "cmd/specprobe/reports.h"
#include "probekit/error.h"
#include "probekit/runner.h"

namespace specprobe {

struct TestSettings {
  probekit::Runner runner;  // already passed through NewRunner
  int64_t verbosity = 0;
  bool script = false;
  bool json = false;
  // The flags that shape the verdicts, as given: the script repeats them.
  std::vector<std::string> scriptFlags;
  ColorSettings color;  // put in place by cmdTest before the run

  // Opt-in extras; without them the output is exactly the three reports.
  std::optional<std::string> junit;  // -junit FILE
  ProgressMode progress = ProgressMode::Auto;
  int64_t slowest = 0;  // -slowest N: list the N slowest tests
  bool diff = false;    // -diff: a diff block for failed tests
  std::string worker;   // -worker as given; empty: no workers
};

// Reads the test command's arguments (after the command word). noColor says
// whether NO_COLOR is in the environment. The checks run in a fixed order and
// the first problem is returned; nothing is run or printed.
probekit::Error parseTestFlags(const std::vector<std::string>& args, bool noColor,
                               TestSettings& out);

// Words of a command line: cut at runs of white space, no quoting.
std::vector<std::string> splitWords(std::string_view s);

// The values of a repeatable pattern flag, each cut at "," and trimmed;
// empty pieces stay.
std::vector<std::string> splitPatterns(const std::vector<std::string>& values);

// "invalid value for -NAME: N (must be 0 or more)" for a negative value.
probekit::Error checkNotNegative(const char* name, int64_t value);

// Reads -timeout: the duration syntax, and not below 0.
probekit::Error parseTimeout(const std::string& text, probekit::Duration& out);

// Lowers parallel to the number of programs that the open-file limit lets
// run at once, saying so once on standard error; an error when not one fits.
probekit::Error fitParallelToFileLimit(const std::string& program, int64_t& parallel);

// Puts in the version and the corpus (NewRunner), takes a pattern ending in
// ".toml" or ".json" for the test's name, adds the skip pattern that
// -int-as-float implies, and checks every run and skip pattern.
probekit::Error settleRunner(probekit::Runner& r);

// A run whose -run patterns select no test is a mistake, not a pass: the
// error shows the patterns and how test names look. encoderTests says
// whether encoder tests can run (some encoder is given).
probekit::Error checkSelection(const probekit::Runner& r, bool encoderTests);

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
