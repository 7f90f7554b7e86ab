#pragma once
// The clock of the run's deadlines: the monotonic clock, less the time in
// which this whole process stood stopped (Ctrl-Z, SIGSTOP). A program under
// test is timed by the tester's running time: one that answered while the
// tester was stopped is judged on its answer when the tester wakes, not
// timed out.
//
// A stop that the tester brings about itself (on SIGTSTP, see running_programs.h) is
// bracketed by PauseRunClock and ResumeRunClock and not counted at all.
// SIGSTOP cannot be caught, so it is seen afterwards: while the beat runs (a
// thread that reads the clock every kRunClockBeat), a read that finds no
// read for more than kRunClockStall takes the time since the last one for a
// stop of the whole process (every thread, the beat too, stood still) and
// does not count it. A tester starved of the processor for that long is
// taken for stopped too: its programs get more time, never less.

#include <chrono>
#include <cstdint>

namespace probekit {

struct RunClock {
  using duration = std::chrono::nanoseconds;
  using rep = duration::rep;
  using period = duration::period;
  using time_point = std::chrono::time_point<RunClock>;
  static constexpr bool is_steady = true;
  static time_point now() noexcept;
};

inline constexpr std::chrono::milliseconds kRunClockBeat{100};
inline constexpr std::chrono::milliseconds kRunClockStall{1000};

// The clock stands still from PauseRunClock until ResumeRunClock.
void PauseRunClock();
void ResumeRunClock();

// Starts and stops the beat (a thread). Without it a stop is seen only when
// paused; starting twice does nothing.
void StartRunClockBeat();
void StopRunClockBeat();

// The bookkeeping of the clock on monotonic nanoseconds given by the caller;
// exposed for tests. Not synchronised by itself.
class StopSkipper {
 public:
  // The clock at monotonic time mono, never less than at an earlier read.
  // stallSeen: a gap since the last read longer than the stall is a stop.
  int64_t read(int64_t mono, bool stallSeen);
  void pause(int64_t mono);
  void resume(int64_t mono);

 private:
  int64_t skipped_ = 0;    // time not counted so far
  int64_t last_ = -1;      // the last read; -1 before the first
  int64_t pausedAt_ = -1;  // while paused
};

}  // namespace probekit
