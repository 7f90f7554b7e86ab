#include "cmd/specprobe/interrupt.h"

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "probekit/running.h"

namespace specprobe {

namespace {

// The signals to watch: those that are not ignored. A signal ignored from
// the start (SIGHUP under nohup, SIGINT in a background job) stays ignored.
sigset_t interruptSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction now {};
    if (sigaction(sig, nullptr, &now) == 0 && now.sa_handler != SIG_IGN) sigaddset(&set, sig);
  }
  return set;
}

[[noreturn]] void waitForInterrupt(sigset_t set) {
  int sig = 0;
  while (sigwait(&set, &sig) != 0) {
  }
  // First the lock, which is never given back: a report that is being
  // written is finished, and none starts once the programs are killed (the
  // run would end at once with every test failed).
  (void)reportLock().try_lock_for(std::chrono::seconds(2));
  probekit::StopAllPrograms();
  probekit::EndOrphans();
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
    if (sigisemptyset(&set)) return;  // all ignored: nothing to watch
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    std::thread(waitForInterrupt, set).detach();
  });
}

}  // namespace specprobe
