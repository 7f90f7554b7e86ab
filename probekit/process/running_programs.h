#pragma once
// The programs under test that are running right now, and what they leave
// behind. Every way out of a run must end every program it started, and a
// program may start processes that leave its process group, which a kill of
// the group does not reach.
//
// This is the one registry of the processes a run starts: anything that
// starts a process for the run (a program under test, a long-lived worker)
// does so inside a ProgramStart and registers it, or the orphan sweep takes
// it for something a program left behind and ends it.
//
// A process group is only ever killed when its id is the pid of a process
// that the run started or adopted and that is not reaped yet: such a group
// can only have been made by that process. Every other leftover process is
// killed by its pid alone, so that a group that existed before the run (a
// job of the user's shell that a program joined) is never touched.
//
// Children that this process did not start are never ended or reaped: a
// shell that started a server in the background and then made way for the
// tester by exec leaves the server as its child. They are told apart by two
// tests: the children present when orphans are first adopted (before any
// program starts), and every child that surely started before the first
// program. Such a child is never reaped, so its pid keeps naming it (and its
// zombie, once it ends) for as long as this process lives.

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>

namespace probekit {

// Held by CommandParser::Run from just before a program starts until it is
// registered, so that StopAllPrograms never misses a program that is being
// started and the orphan sweep never takes it for an orphan.
class ProgramStart {
 public:
  ProgramStart();
  ~ProgramStart();
  // False once StopAllPrograms has run: the program must not be started.
  bool allowed() const;
  // Records a started program, whose process group has its pid as id.
  void add(pid_t pid);

  struct Slot;  // the registry entry, made before the lock is taken

 private:
  // Made before the lock is taken, so that registering never allocates: an
  // allocation failure must not leave the registry locked on the way out.
  std::unique_ptr<Slot> slot_;
  std::shared_lock<std::shared_mutex> lock_;
};

// A program has ended: its group is no longer killed. Its runner reaps it
// afterwards (the orphan sweep leaves it alone until then).
void ForgetProgram(pid_t pid);

// A long-lived program (a worker) serves one request at a time. Only what
// starts while it serves one can be left behind by it: from ProgramBusy
// until ProgramIdle. A program serves from its start until its first
// ProgramIdle. ProgramIdle ends and reaps the processes that started while
// it served and that it left behind, unless another running program may
// have started them; the sweep during the run ends the others.
void ProgramBusy(pid_t pid);
void ProgramIdle(pid_t pid);

// The owner of a long-lived program reaps it; one that ends while idle
// would wait as a zombie for its owner's next call. Every round of the sweep
// during a run calls each living SweepHook, so that owners reap what has
// ended meanwhile. The destructor waits for a call in progress.
class SweepHook {
 public:
  explicit SweepHook(std::function<void()> call);
  ~SweepHook();
  SweepHook(const SweepHook&) = delete;
  SweepHook& operator=(const SweepHook&) = delete;

 private:
  std::function<void()> call_;
};

// Kills the process group of every running program and keeps new programs
// from starting. For a run that is being interrupted and exits next.
void StopAllPrograms();

// Stops this process as sig (SIGTSTP) does by default, and every running
// program with it: they run in process groups of their own, out of reach of
// the terminal. Once continued, continues them. The run's clock stands still
// meanwhile, and no program starts. Call it on the thread that waits for
// signals, with sig blocked on every thread.
void StopWithPrograms(int sig);

// Makes this process the reaper of orphaned descendants (on Linux), so that
// processes that programs under test left behind become its children and
// the sweeps below can find them. The first call also records the children
// that exist already, which the sweeps leave alone: call it before any
// program starts. False where the system cannot adopt.
bool AdoptOrphans();

// Kills and reaps every child of this process that is not a registered
// program and that a program may have started: what programs under test
// left behind in sessions or process groups of their own. Ending one may
// orphan its descendants, which are adopted in turn, so it goes on until
// none is left, for at most kEndOrphansBound; gaveUp (if given) tells
// whether that bound was reached. Call it when no program runs and every
// runner has reaped its program, or on the way out. Returns how many
// processes it ended.
size_t EndOrphans(bool* gaveUp = nullptr);
inline constexpr int kEndOrphansBoundSeconds = 10;

// While a run goes on, a thread reaps orphans that have ended (so that they
// do not pile up as zombies and count against the process limit), ends
// living ones once no running program can have started them, and calls the
// SweepHooks; and the run's clock beats, so that a stop of the whole process
// is not counted against the programs (run_clock.h). Stopping waits for the
// threads; starting twice does nothing.
void StartSweepingOrphans();
void StopSweepingOrphans();

// Told by a runner once it has reaped its program: while the sweep runs,
// reaps the orphans that have ended since, at the pace of the tests.
void ProgramReaped();

// The way out of a run, whatever it is: keeps new programs from starting,
// kills every running one and ends what they left behind. Never returns
// programs to a usable state; call it only when the process ends next.
void EndAllPrograms();

// The files a running program holds open in this process at most: the
// three pipes, both ends while it starts.
inline constexpr int kFilesPerProgram = 6;

// How many programs can run at once within the open-file limit, besides
// the files open now and a few that the run needs for itself; 0 when not
// one can. limit is set to the limit (-1 when there is none).
long long ProgramsWithinFileLimit(long long& limit);

// Exposed for tests: whether a process that started at startTick (in clock
// ticks of the boot clock, as the system reports it) may have been started
// by a program that started at programStartNs (boot clock, nanoseconds), and
// whether it surely started after ns.
bool MayBelongTo(unsigned long long startTick, long ticksPerSecond, long long programStartNs);
bool StartedAfter(unsigned long long startTick, long ticksPerSecond, long long ns);

}  // namespace probekit
