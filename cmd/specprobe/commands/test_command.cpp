#include <unistd.h>

#include <mutex>

#include "cmd/specprobe/commands/commands.h"
#include "cmd/specprobe/commands/test_settings.h"
#include "cmd/specprobe/files/report_file.h"
#include "cmd/specprobe/reports/diff_block.h"
#include "cmd/specprobe/reports/junit.h"
#include "cmd/specprobe/reports/slowest.h"
#include "cmd/specprobe/run/interrupt.h"

using probekit::Error;

namespace specprobe {

int cmdTest(const CommandLine& cl) {
  TestSettings s;
  if (Error err = parseTestFlags(cl.args, noColorWanted(), s)) fatal(cl, err.text());
  for (const std::string& note : s.notes) printError(cl, note);
  colorSettings() = s.color;
  diffEnabled() = s.diff;
  tellProgramsTheVersion(s.runner.Version);
  // Nothing failed in the report given to -rerun: all is well.
  if (!s.nothingToRerun.empty()) {
    printError(cl, s.nothingToRerun);
    return 0;
  }

  ReportFile junit;
  if (s.junit)
    if (Error err = junit.open(*s.junit)) fatal(cl, err.text());
  ProgressLine progress(STDERR_FILENO);
  if (progressWanted(s.progress, STDERR_FILENO))
    s.runner.Progress = [&](const probekit::Tests& filed, size_t total) {
      progress.update(filed, total);
    };
  // Said while the run goes on, so that a slow run is not a silent one.
  s.runner.Notice = [&](const std::string& advice) {
    progress.clear();
    printError(cl, advice);
  };

  if (Error err = fitParallelToFileLimit(cl.program, s.runner.ProgramsPerSlot(), s.runner.Parallel))
    fatal(cl, err.text());
  // Every way out of the run ends the programs and what they leave behind.
  ProgramsRun programs(cl.program);
  probekit::Tests tests;
  Error runErr = s.runner.Run(tests);
  programs.end();
  std::lock_guard<std::timed_mutex> reporting(reportLock());
  progress.clear();
  // An error before the run leaves nothing to report. One after it (expected
  // errors left over, or a run that had to stop) comes after every report:
  // the run's results are not thrown away.
  if (runErr && !tests.Ran) fatal(cl, runErr.text());
  // The file first: a reader of standard output that stops early (| head)
  // must not cost it. A file that cannot be written costs nothing else: the
  // report still goes to standard output, and the error comes after it.
  Error fileErr;
  if (s.junit) fileErr = junit.write([&](const ReportSink& sink) { writeJUnit(tests, sink); });

  int status = 0;
  if (s.script) {
    // The script lists the failures as known ones; it is not itself a
    // failure. A run that stopped early knows too few of them to write one.
    if (!tests.Stopped) writeOut(formatScript(s.runner, tests, s.scriptFlags));
  } else {
    if (s.json)
      printJSON(s.runner, tests, s.verbosity, cl.argv);
    else
      printText(s.runner, tests, s.verbosity, s.brief);
    if (s.slowest > 0) writeOut(formatSlowest(tests, s.slowest));
    bool failed = tests.FailedValid > 0 || tests.FailedEncoder > 0 || tests.FailedInvalid > 0;
    status = failed ? 1 : 0;
    // A known failure that matches no test any more (renamed, removed) would
    // never be noticed again: with -skip-must-err it fails the run.
    if (Error err = checkSkipsMatch(s.runner)) {
      printError(cl, err.text());
      status = 1;
    }
  }
  if (fileErr && runErr) printError(cl, fileErr.text());
  if (runErr) fatal(cl, runErr.text());
  if (fileErr) fatal(cl, fileErr.text());
  return status;
}

}  // namespace specprobe
