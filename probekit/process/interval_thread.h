#pragma once
// A thread that calls a function at an interval until it is stopped: the
// background work of a run (the orphan sweep, the beat of the run's clock).

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace probekit {

class IntervalThread {
 public:
  IntervalThread() = default;
  IntervalThread(const IntervalThread&) = delete;
  IntervalThread& operator=(const IntervalThread&) = delete;

  // Starts the thread, which calls call every interval; false when it runs
  // already, is being stopped or was stopped for good.
  bool start(std::chrono::milliseconds every, std::function<void()> call);
  // Stops the thread and waits for it, unless this runs on it; it may be
  // started again afterwards.
  void stop();
  // Tells the thread to stop, without waiting (this may run on it), and
  // keeps it from starting again: for the way out of the process.
  void stopForGood();

 private:
  std::mutex mu_;  // guards the fields below
  std::condition_variable wake_;
  bool stopping_ = false;
  bool forGood_ = false;
  std::thread thread_;
};

}  // namespace probekit
