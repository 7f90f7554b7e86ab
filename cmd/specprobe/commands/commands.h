#pragma once
// The command handlers. Each returns the process's exit status or ends the
// process with a fatal stop.

#include "cmd/specprobe/command_line.h"

namespace specprobe {

int cmdHelp(const CommandLine& cl);
int cmdVersion(const CommandLine& cl);
int cmdTest(const CommandLine& cl);
int cmdMatrix(const CommandLine& cl);
int cmdFuzz(const CommandLine& cl);
int cmdList(const CommandLine& cl);
int cmdCopy(const CommandLine& cl);

}  // namespace specprobe
