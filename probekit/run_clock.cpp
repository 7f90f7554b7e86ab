/*
 * Provides a process-wide run clock on CLOCK_MONOTONIC that leaves out time spent paused. While
 * the beat thread runs, it also leaves out any gap between reads longer than kRunClockStall.
 * StopSkipper keeps the arithmetic and is guarded by mu. The beat thread reads the clock every
 * kRunClockBeat, so consecutive reads stay close together, and a longer gap counts as a stall.
 */
#include "probekit/run_clock.h"

#include <time.h>

#include <condition_variable>
#include <mutex>
#include <thread>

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

  std::mutex beatMu;  // guards the fields below
  std::condition_variable beatWake;
  bool beatStop = false;
  std::thread beat;
};

State& state() {
  static State* s = new State;  // never destroyed: read on the way out
  return *s;
}

void beatWhileRunning() {
  State& s = state();
  std::unique_lock<std::mutex> lock(s.beatMu);
  while (!s.beatWake.wait_for(lock, kRunClockBeat, [&] { return s.beatStop; })) RunClock::now();
}

}  // namespace

int64_t StopSkipper::read(int64_t mono, bool stallSeen) {
  // While paused, the reading stays frozen at the pause point.
  if (pausedAt_ >= 0) return pausedAt_ - skipped_;
  // An equal or earlier reading leaves last_ unchanged, so a later stall is measured from the
  // newest reading.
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
  // Reading first counts a stall that came just before the pause.
  read(mono, true);
  pausedAt_ = mono;
}

void StopSkipper::resume(int64_t mono) {
  if (pausedAt_ < 0) return;
  // Paused at 5s and resumed at 8s, skipped_ grows by 3s, so the reading goes on from where it
  // froze.
  skipped_ += mono - pausedAt_;
  // Setting last_ here keeps the paused span from being counted again as a stall.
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
  std::lock_guard<std::mutex> beatLock(s.beatMu);
  // A beat that is already running makes a second start do nothing.
  if (s.beat.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(s.mu);
    s.beating = true;
  }
  s.beatStop = false;
  s.beat = std::thread(beatWhileRunning);
}

void StopRunClockBeat() {
  State& s = state();
  std::thread beat;
  {
    std::lock_guard<std::mutex> beatLock(s.beatMu);
    s.beatStop = true;
    // The thread is taken out under the lock and joined outside it, because the beat thread needs
    // beatMu to leave its wait.
    beat = std::move(s.beat);
  }
  s.beatWake.notify_all();
  if (beat.joinable()) beat.join();
  std::lock_guard<std::mutex> lock(s.mu);
  // beating is cleared only after the join, so reads made during the stop still count stalls.
  s.beating = false;
}

}  // namespace probekit
