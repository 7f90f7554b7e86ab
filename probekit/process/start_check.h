#pragma once
// Whether a program can be started at all, found out before a run by looking
// at the files as exec would, without running anything.

#include <string>

#include "probekit/error.h"

namespace probekit {

// Why program cannot be started: "no such file or directory", "executable
// file not found in $PATH", "permission denied", "is a directory", or a bad
// interpreter line ("bad interpreter \"/usr/bin/nodee\": no such file or
// directory"). No error when it may start; a problem that only the start
// itself would show (a binary for another machine, a full process table) is
// left to the start.
Error StartProblem(const std::string& program);

// The system's text for an errno value, starting in lower case.
std::string errnoText(int e);

}  // namespace probekit
