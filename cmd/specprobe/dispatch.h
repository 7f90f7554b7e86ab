#pragma once
// Start-up: the global help flag, command resolution and dispatch.

#include <string>
#include <vector>

#include "cmd/specprobe/command_line.h"
#include "probekit/error.h"

namespace specprobe {

using CommandHandler = int (*)(const CommandLine&);

struct Command {
  const char* name;
  CommandHandler handler;
};

// In the order in which prefix matches are listed in messages.
const std::vector<Command>& commandTable();

// Finds the command word among args and resolves it to a name of the table,
// exactly or by a unique prefix (case-insensitively). Arguments that begin
// with "-" or hold "=" before the word are set aside and put back in front
// of the arguments after it. An empty command means none was given.
probekit::Error resolveCommand(const std::vector<std::string>& args, std::string& command,
                               std::vector<std::string>& rest);

// The whole program: returns the exit status or ends the process.
int runMain(int argc, char** argv);

}  // namespace specprobe
