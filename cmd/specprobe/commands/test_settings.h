#pragma once
// The test command's settings: its flags become a Runner and the settings
// of its reports.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cmd/specprobe/reports/progress.h"
#include "cmd/specprobe/reports/reports.h"
#include "cmd/specprobe/run/run_settings.h"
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
  bool brief = false;   // -brief: every test on one line, a failure with its first line
  std::string worker;   // -worker as given; empty: no workers
  // -rerun of a report in which nothing failed: the note that says so, and
  // nothing runs.
  std::string nothingToRerun;
  // Said on standard error before the run: files of -corpus left out.
  std::vector<std::string> notes;
};

// Reads the test command's arguments (after the command word). noColor says
// whether NO_COLOR asks for no colour (noColorWanted). The checks run in a fixed order and
// the first problem is returned; nothing is run or printed.
probekit::Error parseTestFlags(const std::vector<std::string>& args, bool noColor,
                               TestSettings& out);

}  // namespace specprobe
