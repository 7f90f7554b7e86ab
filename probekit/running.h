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

#include <sys/types.h>

#include <cstddef>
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

// Kills the process group of every running program and keeps new programs
// from starting. For a run that is being interrupted and exits next.
void StopAllPrograms();

// Makes this process the reaper of orphaned descendants (on Linux), so that
// processes that programs under test left behind become its children and
// the sweeps below can find them. False where the system cannot do it.
bool AdoptOrphans();

// Kills and reaps every child of this process that is not a registered
// program: what programs under test left behind in sessions or process
// groups of their own. Ending one may orphan its descendants, which are
// adopted in turn, so it goes on until none is left, for at most
// kEndOrphansBound; gaveUp (if given) tells whether that bound was reached.
// Call it when no program runs and every runner has reaped its program, or
// on the way out. Returns how many processes it ended.
size_t EndOrphans(bool* gaveUp = nullptr);
inline constexpr int kEndOrphansBoundSeconds = 10;

// While a run goes on, a thread reaps orphans that have ended (so that they
// do not pile up as zombies and count against the process limit) and ends
// living ones once no running program can have started them. Stopping waits
// for the thread; starting twice does nothing.
void StartSweepingOrphans();
void StopSweepingOrphans();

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
