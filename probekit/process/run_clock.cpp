/*
 * Implements RunClock on CLOCK_MONOTONIC through one process-wide StopSkipper guarded by a mutex.
 * now, PauseRunClock and ResumeRunClock each take the mutex and hand the current monotonic
 * nanoseconds to the skipper. The beat thread calls now every kRunClockBeat, and `beating` tells
 * read whether a long gap between reads may be taken for a stop.
 */
#include "probekit/process/run_clock.h"

#include <time.h>

#include <mutex>

#include "probekit/process/interval_thread.h"

namespace probekit {

namespace {

constexpr int64_t kStallNs = std::chrono::nanoseconds(kRunClockStall).count();

int64_t monotonicNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

struct State {
  std::mutex mu;  // guards skipper and beating
  StopSkipper skipper;
  bool beating = false;
  IntervalThread beat;
};

State& state() {
  static State* s = new State;  // never destroyed: read on the way out
  return *s;
}

}  // namespace

int64_t StopSkipper::read(int64_t mono, bool stallSeen) {
  // While paused, every read returns the same value, so the clock stands still.
  if (pausedAt_ >= 0) return pausedAt_ - skipped_;
  // Example: last_ 5e9, mono 7e9, stall seen; the 2e9 gap exceeds kStallNs (1e9), skipped_ grows
  // by 2e9, and the clock reads what it read before the gap. A mono no later than last_ changes
  // nothing.
  if (last_ >= 0 && mono > last_) {
    // What was counted up to the last read stays counted: the clock never
    // goes back.
    if (stallSeen && mono - last_ > kStallNs) skipped_ += mono - last_;
    last_ = mono;
  } else if (last_ < 0) {
    last_ = mono;
  }
  return mono - skipped_;
}

void StopSkipper::pause(int64_t mono) {
  if (pausedAt_ >= 0) return;
  // Reading first counts any stall before the pause and brings last_ up to date.
  read(mono, true);
  pausedAt_ = mono;
}

void StopSkipper::resume(int64_t mono) {
  if (pausedAt_ < 0) return;
  // Paused at 10e9 and resumed at 13e9, skipped_ grows by 3e9. Setting last_ to mono keeps that
  // span from being taken again for a stall.
  skipped_ += mono - pausedAt_;
  last_ = mono;
  pausedAt_ = -1;
}

RunClock::time_point RunClock::now() noexcept {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mu);
  return time_point(duration(s.skipper.read(monotonicNs(), s.beating)));
}

void PauseRunClock() {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mu);
  s.skipper.pause(monotonicNs());
}

void ResumeRunClock() {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mu);
  s.skipper.resume(monotonicNs());
}

void StartRunClockBeat() {
  State& s = state();
  // beating is set only when this call started the thread.
  if (!s.beat.start(kRunClockBeat, [] { RunClock::now(); })) return;
  std::lock_guard<std::mutex> lock(s.mu);
  s.beating = true;
}

void StopRunClockBeat() {
  State& s = state();
  s.beat.stop();
  std::lock_guard<std::mutex> lock(s.mu);
  s.beating = false;
}

}  // namespace probekit
