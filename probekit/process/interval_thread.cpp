/*
 * Calls a function on its own thread at an interval. The mutex guards the thread handle and both
 * flags. The function runs unlocked, and stop moves the thread out under the lock before joining.
 */
#include "probekit/process/interval_thread.h"

#include <utility>

namespace probekit {

bool IntervalThread::start(std::chrono::milliseconds every, std::function<void()> call) {
  std::lock_guard<std::mutex> lock(mu_);
  if (thread_.joinable() || stopping_ || forGood_) return false;
  thread_ = std::thread([this, every, call = std::move(call)] {
    std::unique_lock<std::mutex> lock(mu_);
    // The predicate wait returns true only once stopping_ is set; each timeout without it runs
    // call.
    while (!wake_.wait_for(lock, every, [&] { return stopping_; })) {
      lock.unlock();
      call();
      lock.lock();
    }
  });
  return true;
}

void IntervalThread::stop() {
  std::thread thread;
  {
    std::lock_guard<std::mutex> lock(mu_);
    stopping_ = true;
    thread = std::move(thread_);
  }
  wake_.notify_all();
  // A stop made from the thread itself cannot join, so the thread is detached instead.
  if (thread.joinable() && thread.get_id() != std::this_thread::get_id()) thread.join();
  if (thread.joinable()) thread.detach();
  std::lock_guard<std::mutex> lock(mu_);
  // Clearing stopping_ lets start work again, unless forGood_ is set.
  stopping_ = forGood_;
}

void IntervalThread::stopForGood() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    stopping_ = forGood_ = true;
  }
  wake_.notify_all();
}

}  // namespace probekit
