#include "cmd/specprobe/run/interrupt.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <exception>
#include <new>
#include <thread>

#include "probekit/process/running_programs.h"

namespace specprobe {

namespace {

// Whether programs may be running: an exit then ends them first.
std::atomic<bool> programsMayRun{false};
// Where the first SIGINT or SIGTERM goes instead of ending specprobe, for a
// command that reports what it has (reportOnInterrupt); taken by that signal.
std::atomic<std::atomic<int>*> softInterrupt{nullptr};
// Whether SIGPIPE was let through when specprobe started (not ignored, not
// blocked), so that it can be given back after the run.
std::atomic<bool> sigpipeWasDefault{false};

// Every signal that ends the process by default and can be caught; the
// real-time signals are among them.
sigset_t fatalSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig :
       {SIGHUP,  SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,    SIGFPE,  SIGUSR1, SIGSEGV,
        SIGUSR2, SIGPIPE, SIGALRM, SIGTERM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,   SIGSYS})
    sigaddset(&set, sig);
#ifdef SIGSTKFLT
  sigaddset(&set, SIGSTKFLT);
#endif
#ifdef SIGPWR
  sigaddset(&set, SIGPWR);
#endif
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) sigaddset(&set, sig);
  return set;
}

// Ctrl-Z. SIGTTOU and SIGTTIN keep their default: blocked, they would let a
// job in the background write to a terminal set to stop it (stty tostop).
bool stopSignal(int sig) {
  return sig == SIGTSTP;
}

// The signals to watch: those that are not ignored. A signal ignored from
// the start (SIGHUP under nohup, SIGINT in a background job) stays ignored.
// A fault (SIGSEGV from a bad access) is delivered whatever the mask, so
// watching those only catches the ones sent by others.
sigset_t interruptSignals() {
  sigset_t all = fatalSignals(), set;
  sigemptyset(&set);
  for (int sig = 1; sig < NSIG; ++sig) {
    if (sigismember(&all, sig) != 1 && !stopSignal(sig)) continue;
    struct sigaction now {};
    if (sigaction(sig, nullptr, &now) == 0 && now.sa_handler != SIG_IGN) sigaddset(&set, sig);
  }
  return set;
}

[[noreturn]] void waitForInterrupt(sigset_t set) {
  int sig = 0;
  for (;;) {
    if (sigwait(&set, &sig) != 0) continue;
    if (stopSignal(sig)) {
      // The programs run in process groups of their own, which a stop from
      // the terminal does not reach.
      probekit::StopWithPrograms(sig);
      continue;
    }
    if (sig != SIGINT && sig != SIGTERM) break;
    std::atomic<int>* soft = softInterrupt.exchange(nullptr);
    if (!soft) break;
    // The command ends its run and reports; the programs end now, and their
    // answers are no longer judged.
    soft->store(sig);
    probekit::StopAllPrograms();
  }
  // First the lock, which is never given back: a report that is being
  // written is finished, and none starts once the programs are killed (the
  // run would end at once with every test failed).
  (void)reportLock().try_lock_for(std::chrono::seconds(2));
  probekit::EndAllPrograms();
  ::_exit(128 + sig);
}

void endProgramsAtExit() {
  if (programsMayRun.exchange(false))
    probekit::EndAllPrograms();
  else
    probekit::StopAllPrograms();  // cheap: a long-lived worker still registered
}

std::string& terminateProgramName() {
  static std::string* name = new std::string("specprobe");  // used on the way out
  return *name;
}

[[noreturn]] void onTerminate() {
  const char* what = "internal error: terminated";
  try {
    if (std::exception_ptr e = std::current_exception()) std::rethrow_exception(e);
  } catch (const std::bad_alloc&) {
    what = "out of memory";
  } catch (const std::exception& e) {
    what = e.what();
  } catch (...) {
  }
  try {
    probekit::EndAllPrograms();
  } catch (...) {
    probekit::StopAllPrograms();  // at least the running ones
  }
  const std::string& name = terminateProgramName();
  auto put = [](const char* s, size_t n) {
    while (n > 0) {
      ssize_t w = ::write(STDERR_FILENO, s, n);
      if (w <= 0) return;
      s += w;
      n -= static_cast<size_t>(w);
    }
  };
  put(name.data(), name.size());
  put(": ", 2);
  put(what, std::char_traits<char>::length(what));
  put("\n", 1);
  ::_exit(1);
}

}  // namespace

std::timed_mutex& reportLock() {
  static std::timed_mutex* lock = new std::timed_mutex;  // used on the way out
  return *lock;
}

void watchInterrupts() {
  static std::once_flag once;
  std::call_once(once, [] {
    sigset_t set = interruptSignals(), before;
    if (sigisemptyset(&set)) return;  // all ignored: nothing to watch
    pthread_sigmask(SIG_BLOCK, &set, &before);
    sigpipeWasDefault = sigismember(&set, SIGPIPE) == 1 && sigismember(&before, SIGPIPE) != 1;
    std::thread(waitForInterrupt, set).detach();
  });
}

void reportOnInterrupt(std::atomic<int>* signalled) {
  softInterrupt.store(signalled);
}

void endProgramsOnTerminate(const std::string& program) {
  if (!program.empty()) terminateProgramName() = program;
  std::set_terminate(onTerminate);
}

ProgramsRun::ProgramsRun(const std::string& program) : program_(program) {
  watchInterrupts();
  static std::once_flag once;
  std::call_once(once, [] { std::atexit(endProgramsAtExit); });
  programsMayRun = true;
  // Processes that a program leaves behind in a group or session of their
  // own are adopted, reaped and ended while the run goes on and after it.
  probekit::AdoptOrphans();
  probekit::StartSweepingOrphans();
}

ProgramsRun::~ProgramsRun() {
  end();
}

void ProgramsRun::end() {
  if (ended_) return;
  ended_ = true;
  probekit::StopSweepingOrphans();
  bool gaveUp = false;
  probekit::EndOrphans(&gaveUp);
  programsMayRun = false;
  if (gaveUp) {
    std::string line = program_ + ": gave up ending the processes that the programs under test " +
                       "left behind after " + std::to_string(probekit::kEndOrphansBoundSeconds) +
                       "s; some may still run\n";
    if (::write(STDERR_FILENO, line.data(), line.size()) < 0) {
    }
  }
  if (sigpipeWasDefault) {
    // A SIGPIPE that a failed write left pending on this thread is dropped;
    // from now on a closed pipe ends specprobe quietly again.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    timespec zero{};
    while (sigtimedwait(&pipe, nullptr, &zero) > 0) {
    }
    pthread_sigmask(SIG_UNBLOCK, &pipe, nullptr);
  }
}

}  // namespace specprobe
