#pragma once
// Every way out of a command that runs programs under test ends them. The
// programs run in process groups of their own, out of reach of the
// terminal's Ctrl-C, so specprobe ends them itself:
//
// - on a signal whose default is to end the process (SIGINT, SIGTERM,
//   SIGHUP, SIGQUIT, SIGUSR1, SIGALRM, ...): it kills every running
//   program's group and what they left behind, lets a report that is being
//   written finish, and exits with 128 plus the signal's number (130 for
//   SIGINT, 143 for SIGTERM). A signal that was ignored when specprobe
//   started stays ignored;
// - on SIGTSTP (Ctrl-Z): it stops the programs with itself and continues
//   them when it is continued. The time it stood stopped (by any signal) is
//   not counted against their time limits. SIGTSTP ignored when specprobe
//   started stays ignored;
// - on SIGPIPE from a write to a closed pipe during the run (the progress
//   line on a pipe whose reader went away): the write fails and the run goes
//   on; after the run, SIGPIPE ends specprobe quietly again, as it does for
//   every other command;
// - on an exit or an uncaught exception (out of memory) at any point: the
//   programs are ended first, and an allocation failure is a clear error.

#include <atomic>
#include <mutex>
#include <string>

namespace specprobe {

// Blocks the signals above on the calling thread, and so on every thread it
// starts afterwards, and starts the thread that waits for them. Call before
// the run starts any thread; calling it again does nothing.
void watchInterrupts();

// For a command that reports what it has when it is interrupted (fuzz):
// the first SIGINT or SIGTERM after this call stores its number in
// *signalled and kills the running programs, instead of ending specprobe;
// the command then ends its run, reports and exits. A second signal, and
// every other one, ends specprobe as above.
void reportOnInterrupt(std::atomic<int>* signalled);

// Held while a report is written, so that an interrupt never cuts one short
// (it waits up to two seconds for the lock).
std::timed_mutex& reportLock();

// Makes an uncaught exception (std::bad_alloc above all) end every program
// and then the process with "PROGRAM: out of memory" (or the exception's
// text) and exit status 1, instead of an abort.
void endProgramsOnTerminate(const std::string& program);

// The time during which a command runs programs under test: signals are
// watched, orphans adopted and swept, and an exit ends the programs. end()
// (or the destructor) ends what the programs left behind.
class ProgramsRun {
 public:
  explicit ProgramsRun(const std::string& program);
  ~ProgramsRun();
  ProgramsRun(const ProgramsRun&) = delete;
  ProgramsRun& operator=(const ProgramsRun&) = delete;
  void end();

 private:
  std::string program_;
  bool ended_ = false;
};

}  // namespace specprobe
