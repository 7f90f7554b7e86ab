#pragma once
// The three outputs of the test command, written after the run has ended.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "probekit/runner.h"

namespace specprobe {

// Colour settings of the text report, written once by the test command before
// the run and only read afterwards.
struct ColorSettings {
  bool on = true;                                        // write escapes at all
  std::string failureStyle = "\x1b[1;38;5;0;48;5;224m";  // bold, colour 0 on 224
};
ColorSettings& colorSettings();

// The settings of -color (given says whether it was) and NO_COLOR (noColor
// says whether it is set): -color only has an effect when given, NO_COLOR
// decides otherwise. An error for a value that names no setting.
probekit::Error colorFromFlag(bool given, const std::string& value, bool noColor,
                              ColorSettings& out);

// Text report: failures (and more with -v), header line, tallies. brief
// shows every test on one line (briefView).
void printText(const probekit::Runner& r, const probekit::Tests& t, int64_t verbosity,
               bool brief = false);
std::string formatText(const probekit::Runner& r, const probekit::Tests& t, int64_t verbosity,
                       bool brief = false);

// The tallies of a run as the JSON report names them ("passed_valid" ...
// "failed_invalid", "skipped"), added to j in that order.
void addTallies(nlohmann::ordered_json& j, const probekit::Tests& t);

// JSON report; args is the program's full argument list, argument zero first.
// It is handed to write piece by piece (a head, then one record at a time).
void writeJSON(const probekit::Runner& r, const probekit::Tests& t, int64_t verbosity,
               const std::vector<std::string>& args,
               const std::function<void(std::string_view)>& write);
void printJSON(const probekit::Runner& r, const probekit::Tests& t, int64_t verbosity,
               const std::vector<std::string>& args);
std::string formatJSON(const probekit::Runner& r, const probekit::Tests& t, int64_t verbosity,
                       const std::vector<std::string>& args);

// The known-failures bash script. flags are the arguments of the run that
// shape its verdicts ("-timeout=10s", "-int-as-float"), given again when the
// script runs.
std::string formatScript(const probekit::Runner& r, const probekit::Tests& t,
                         const std::vector<std::string>& flags = {});

}  // namespace specprobe
