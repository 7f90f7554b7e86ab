#pragma once
// Reading the files named on the command line, with the system's messages.

#include <chrono>
#include <cstddef>
#include <string>

#include "probekit/error.h"

namespace specprobe {

// How long a FIFO named on the command line may wait for whoever is at its
// other end: a stale FIFO at a report path must not hang a CI job.
inline constexpr std::chrono::seconds kFifoWait{3};

// Opens path for reading into fd (blocking, close-on-exec). A FIFO is opened
// without waiting and must have a writer within kFifoWait, or it is an
// error that says so; the bytes read while finding out are in first, which
// the caller takes before reading fd. Errors read "open PATH: REASON".
probekit::Error openInput(const std::string& path, int& fd, std::string& first);

// Reads the file at path into out; the error reads "open PATH: REASON" or
// "read PATH: REASON". A file longer than maxBytes is refused, so that a
// wrong path such as /dev/zero cannot exhaust memory.
probekit::Error readWholeFile(const std::string& path, std::string& out, size_t maxBytes);

}  // namespace specprobe
