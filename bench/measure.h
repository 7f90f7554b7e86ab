#pragma once
// Runs one command and measures it from the outside: wall time, the CPU time
// of the process itself apart from that of the programs it starts, and its
// peak memory.

#include <string>
#include <vector>

namespace bench {

struct Sample {
  double wallMs = 0;
  // The process's own CPU time, all its threads, user and system, without
  // its children: read from its process CPU clock after it has exited but
  // before it is reaped (a zombie keeps its clock).
  double selfCpuMs = 0;
  // The CPU time of every process it started and reaped: the total that
  // wait4 reports (the process and its reaped descendants) less selfCpuMs.
  double childrenCpuMs = 0;
  // ru_maxrss from wait4: the larger of the process's own peak and the peak
  // of the largest child it reaped.
  long maxRssKiB = 0;
  // The process's own peak (VmHWM), sampled while it runs; a last spike just
  // before the exit may be missed, so maxRssKiB bounds it from above.
  long hwmKiB = 0;
  int exitCode = -1;       // -1 when it ended by a signal
  std::string stderrText;  // what it wrote to standard error
};

// Runs argv[0] (looked up on PATH) with argv, standard input from /dev/null,
// standard output to /dev/null. A command that cannot be started yields
// exitCode -1 and the reason in stderrText.
Sample measure(const std::vector<std::string>& argv);

}  // namespace bench
