#pragma once
// Live progress on standard error while tests run: one line, redrawn in
// place, "[412/883] 3 failed, 1 skipped", cleared before the report.

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "probekit/error.h"
#include "probekit/runner.h"

namespace specprobe {

enum class ProgressMode { Auto, Always, Never };

// "auto", "always" or "never"; anything else is an error naming the value.
probekit::Error parseProgressMode(std::string_view text, ProgressMode& out);

// Whether to show progress on fd: always, never, or (auto) when it is a
// terminal.
bool progressWanted(ProgressMode mode, int fd);

class ProgressLine {
 public:
  using Clock = std::chrono::steady_clock;

  // Redraws come at most every interval, and always for the last record.
  explicit ProgressLine(int fd, std::chrono::milliseconds interval = std::chrono::milliseconds(100))
      : fd_(fd), interval_(interval) {}

  // The hook for Runner::Progress; called under the run's lock.
  void update(const probekit::Tests& filed, size_t total);

  // Wipes the line, if one was drawn, and leaves the cursor at its start.
  void clear();

  // Draws a line of the caller's own, at once.
  void show(const std::string& line) { draw(line); }

  // "[done/total] F failed, S skipped", counting the filed records.
  static std::string text(size_t done, size_t total, int64_t failed, int64_t skipped);

 private:
  void draw(const std::string& line);

  int fd_;
  std::chrono::milliseconds interval_;
  Clock::time_point last_{};
  bool drawn_ = false;
  size_t width_ = 0;     // of the line on screen
  bool gone_ = false;    // a write failed (a closed pipe): no more lines
  size_t seen_ = 0;      // records counted so far
  int64_t skipped_ = 0;  // skipped records among them
};

}  // namespace specprobe
