#pragma once
// Report files (-junit, -html), named on the command line and written after
// the run. What the name leads to decides how:
//
// - a regular file, or nothing yet: the report goes to a new temporary file
//   beside it, which is renamed over it once complete. A run that is
//   interrupted or fails keeps the previous file, and a reader never sees
//   half a file. A symbolic link there is replaced, never written through;
// - a link to one of specprobe's own open descriptors (/dev/stdout,
//   /dev/fd/N, /proc/self/fd/N, the pipe of a shell's >(...)): the report is
//   written to that descriptor, as the shell's >&N would;
// - a character device, a FIFO or a socket: it is opened and written
//   directly; nothing is created or truncated. A FIFO that nobody reads
//   within kFifoWait is an error;
// - anything else (a directory, a name ending in "/", a block device) is
//   refused.

#include <functional>
#include <string>
#include <string_view>

#include "probekit/error.h"

namespace specprobe {

// Takes a report piece by piece.
using ReportSink = std::function<void(std::string_view)>;

class ReportFile {
 public:
  ReportFile() = default;
  ~ReportFile();
  ReportFile(const ReportFile&) = delete;
  ReportFile& operator=(const ReportFile&) = delete;

  // Before the run, so that a report that cannot be written stops the
  // program before any test runs: decides how path is written and checks
  // that it can be (a temporary file is made and removed again; a device,
  // FIFO or socket is opened and kept open). Errors read "open PATH: REASON".
  probekit::Error open(const std::string& path);

  // After the run: produce hands the report to the sink in pieces, which go
  // out as they come. Errors read "write PATH: REASON" (or "open", "rename");
  // after the first one the rest of the report is dropped. A reader of a
  // pipe or socket that went away is such an error, not the end of specprobe.
  probekit::Error write(const std::function<void(const ReportSink&)>& produce);
  probekit::Error write(std::string_view report);

 private:
  std::string path_;
  int fd_ = -1;  // written directly: opened by open()
};

}  // namespace specprobe
