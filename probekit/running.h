#pragma once
// The programs under test that are running right now, and what they leave
// behind. An interrupted run must end every program it started, and a
// program may start processes that leave its process group, which a kill of
// the group does not reach.

#include <sys/types.h>

#include <cstddef>
#include <mutex>
#include <shared_mutex>

namespace probekit {

// Held by CommandParser::Run from just before a program starts until it is
// registered, so that StopAllPrograms never misses a program that is being
// started.
class ProgramStart {
 public:
  ProgramStart();
  // False once StopAllPrograms has run: the program must not be started.
  bool allowed() const;
  // Records a started program, whose process group has its pid as id.
  void add(pid_t pid);

 private:
  std::shared_lock<std::shared_mutex> lock_;
};

// Forgets a program before it is reaped (its pid may be reused afterwards).
void ForgetProgram(pid_t pid);

// Kills the process group of every running program and keeps new programs
// from starting. For a run that is being interrupted and exits next.
void StopAllPrograms();

// Makes this process the reaper of orphaned descendants (on Linux), so that
// processes that programs under test left behind become its children and
// EndOrphans can find them. False where the system cannot do it.
bool AdoptOrphans();

// Kills and reaps every child of this process that is not a running program,
// with its process group: what programs under test left behind in sessions
// or process groups of their own. Call it when no program runs, or on the
// way out. Returns how many processes it ended.
size_t EndOrphans();

}  // namespace probekit
