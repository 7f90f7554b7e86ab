#include "cmd/specprobe/interrupt.h"

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "probekit/running.h"

namespace specprobe {

namespace {

sigset_t interruptSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  return set;
}

[[noreturn]] void waitForInterrupt(sigset_t set) {
  int sig = 0;
  while (sigwait(&set, &sig) != 0) {
  }
  probekit::StopAllPrograms();
  probekit::EndOrphans();
  // The lock is never given back: nothing more is written after this.
  (void)reportLock().try_lock_for(std::chrono::seconds(2));
  ::_exit(128 + sig);
}

}  // namespace

std::timed_mutex& reportLock() {
  static std::timed_mutex* lock = new std::timed_mutex;  // used on the way out
  return *lock;
}

void watchInterrupts() {
  static std::once_flag once;
  std::call_once(once, [] {
    sigset_t set = interruptSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    std::thread(waitForInterrupt, set).detach();
  });
}

}  // namespace specprobe
