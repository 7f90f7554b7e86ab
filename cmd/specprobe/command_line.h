#pragma once
// What main hands to a command, and the fatal stop every command uses.

#include <string>
#include <string_view>
#include <vector>

namespace specprobe {

struct CommandLine {
  std::vector<std::string> argv;  // as received, argument zero first
  std::string program;            // for messages; empty when argument zero is missing
  std::string command;            // the resolved command name
  std::vector<std::string> args;  // arguments left for the command to parse
};

// The last path component of argument zero, extension included:
// "tools/specprobe.exe" gives "specprobe.exe".
std::string programName(std::string_view argv0);

// Writes "program: message" and a line feed to standard error and ends the
// process with exit status 1.
[[noreturn]] void fatal(const CommandLine& cl, std::string_view message);

// Writes a whole text to standard output.
void writeOut(std::string_view text);

}  // namespace specprobe
