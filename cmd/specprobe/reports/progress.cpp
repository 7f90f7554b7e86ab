#include "cmd/specprobe/reports/progress.h"

#include <unistd.h>

#include <algorithm>

#include "probekit/text/quote.h"

namespace specprobe {

probekit::Error parseProgressMode(std::string_view text, ProgressMode& out) {
  if (text == "auto") {
    out = ProgressMode::Auto;
  } else if (text == "always") {
    out = ProgressMode::Always;
  } else if (text == "never") {
    out = ProgressMode::Never;
  } else {
    return probekit::Error("invalid value for -progress: " + probekit::quote(text));
  }
  return probekit::Error();
}

bool progressWanted(ProgressMode mode, int fd) {
  if (mode == ProgressMode::Auto) return ::isatty(fd) == 1;
  return mode == ProgressMode::Always;
}

std::string ProgressLine::text(size_t done, size_t total, int64_t failed, int64_t skipped) {
  return "[" + std::to_string(done) + "/" + std::to_string(total) + "] " + std::to_string(failed) +
         " failed, " + std::to_string(skipped) + " skipped";
}

void ProgressLine::update(const probekit::Tests& filed, size_t total) {
  // Records are only ever appended, so each is looked at once.
  for (; seen_ < filed.List.size(); ++seen_) skipped_ += filed.List[seen_].Skipped;

  Clock::time_point now = Clock::now();
  bool last = filed.List.size() >= total;
  if (drawn_ && !last && now - last_ < interval_) return;
  last_ = now;
  int64_t failed = filed.FailedValid + filed.FailedEncoder + filed.FailedInvalid;
  draw(text(filed.List.size(), total, failed, skipped_));
}

void ProgressLine::draw(const std::string& line) {
  // Blanks, not terminal escapes, wipe what a longer line left behind.
  std::string out = "\r" + line;
  if (line.size() < width_) out.append(width_ - line.size(), ' ');
  width_ = std::max(width_, line.size());
  drawn_ = true;
  // Progress is a courtesy: a failed write is not worth stopping for, nor
  // worth trying again (the reader of a pipe may be gone for good).
  if (!gone_ && ::write(fd_, out.data(), out.size()) < 0) gone_ = true;
}

void ProgressLine::clear() {
  if (!drawn_ || gone_) return;
  std::string out = "\r" + std::string(width_, ' ') + "\r";
  drawn_ = false;
  width_ = 0;
  if (::write(fd_, out.data(), out.size()) < 0) return;
}

}  // namespace specprobe
