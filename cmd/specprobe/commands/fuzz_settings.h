#pragma once
// The fuzz command's settings: its flags become the settings of a search and
// of its reports.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cmd/specprobe/reports/progress.h"
#include "cmd/specprobe/reports/reports.h"
#include "probekit/error.h"
#include "probekit/search/search.h"
#include "probekit/text/duration.h"

namespace specprobe {

struct FuzzSettings {
  // The programs, the syntax (version, -int-as-float), the time limit of a
  // run, the seed, -count and -parallel; the command adds the rest.
  probekit::search::SearchSettings search;
  std::string version;  // settled: "1.0.0" or "1.1.0"
  bool seedGiven = false;
  std::optional<probekit::Duration> time;  // -time
  std::string out;                         // -out DIR; empty: none
  bool json = false;
  int64_t verbosity = 0;  // -v: the reports show a few documents that could not be judged
  ColorSettings color;
  ProgressMode progress = ProgressMode::Auto;
};

// Reads the fuzz command's arguments (after the command word). noColor says
// whether NO_COLOR asks for no colour (noColorWanted). The checks run in a fixed order and
// the first problem is returned; nothing is run or printed, and the -out
// directory is not looked at.
probekit::Error parseFuzzFlags(const std::vector<std::string>& args, bool noColor,
                               FuzzSettings& out);

// Reads -seed: a whole number from 0 to 18446744073709551615.
probekit::Error parseSeed(const std::string& text, uint64_t& out);

// A seed for a run that was given none: different from run to run.
uint64_t chooseSeed();

}  // namespace specprobe
