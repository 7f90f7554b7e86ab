#pragma once
// What main hands to a command, and the fatal stop every command uses.

#include <string>
#include <string_view>
#include <vector>

#include "probekit/error.h"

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

// Writes "program: message" and a line feed to standard error.
void printError(const CommandLine& cl, std::string_view message);

// Writes "program: message" and a line feed to standard error and ends the
// process with exit status 1. A failure to write standard output, if any,
// is written first in the same form.
[[noreturn]] void fatal(const CommandLine& cl, std::string_view message);

// Writes a whole text to standard output. A write that fails is not retried:
// the first failure is kept for outputError, and later writes are dropped, so
// that a report is never written with a hole in it.
void writeOut(std::string_view text);

// Flushes standard output and returns the first failure of writing to it so
// far, as "write standard output: no space left on device", or no error.
// main checks it after every command: a report that did not arrive is an
// error (exit status 1), never a success.
probekit::Error outputError();

// Whether the environment asks for no colour: NO_COLOR is set and not empty.
// A -color flag given on the command line still wins.
bool noColorWanted();

// Puts /dev/null on descriptors 0, 1 and 2 where they are closed, before
// anything else is opened; otherwise the first file or pipe opened would
// take their place and receive what is meant for standard output or error.
// Standard output and error are opened read-only there, so that writes to
// them fail and a report written to a closed standard output is an error.
void openStandardDescriptors();

}  // namespace specprobe
