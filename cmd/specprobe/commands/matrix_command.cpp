#include <algorithm>
#include <mutex>

#include "cmd/specprobe/commands/commands.h"
#include "cmd/specprobe/files/report_file.h"
#include "cmd/specprobe/matrix/matrix.h"
#include "cmd/specprobe/run/interrupt.h"
#include "cmd/specprobe/run/run_settings.h"
#include "probekit/text/quote.h"

using probekit::Error;

namespace specprobe {

// Failures are what the matrix shows, not a failure of the command: it ends
// with 0 whenever its reports are written.
int cmdMatrix(const CommandLine& cl) {
  MatrixSettings s;
  if (Error err = parseMatrixFlags(cl.args, s)) fatal(cl, err.text());
  for (const std::string& note : s.notes) printError(cl, note);
  // Every implementation is checked before the first one runs.
  for (const MatrixImpl& impl : s.impls) {
    if (!impl.report.empty()) continue;
    if (Error err = implRunner(s, impl).CheckPrograms())
      fatal(cl, "-impl " + probekit::quote(impl.name) + ": " + err.text());
  }

  // A whole-corpus run of several programs takes a while; a page that cannot
  // be written should stop it before it starts.
  ReportFile page;
  if (s.html) {
    if (Error err = page.open(*s.html)) fatal(cl, err.text());
  }

  tellProgramsTheVersion(s.runner.Version);
  Matrix m;
  m.toml = s.runner.Version;
  m.chosen = !s.runner.RunTests.empty();
  m.impls = s.impls;
  m.results.resize(s.impls.size());
  m.leftOut.resize(s.impls.size());
  for (size_t i = 0; i < s.reported.size(); ++i) {
    m.results[i] = std::move(s.reported[i].tests);
    m.leftOut[i] = std::move(s.reported[i].leftOut);
  }
  // The implementations run one after another: the one with the most
  // programs at once counts.
  int programsPerSlot = 1;
  for (const MatrixImpl& impl : s.impls)
    if (impl.report.empty())
      programsPerSlot = std::max(programsPerSlot, implRunner(s, impl).ProgramsPerSlot());
  if (Error err = fitParallelToFileLimit(cl.program, programsPerSlot, s.runner.Parallel))
    fatal(cl, err.text());
  // Every way out of the runs ends the programs and what they leave behind.
  ProgramsRun programs(cl.program);
  for (size_t i = 0; i < s.impls.size(); ++i) {
    if (!s.impls[i].report.empty()) continue;
    const std::string which = "-impl " + probekit::quote(s.impls[i].name) + ": ";
    probekit::Runner r = implRunner(s, s.impls[i]);
    r.Notice = [&](const std::string& advice) { printError(cl, which + advice); };
    // An error of a run that began is this implementation's; one before it
    // (an unknown TOML version) is every implementation's.
    if (Error err = r.Run(m.results[i])) fatal(cl, (m.results[i].Ran ? which : "") + err.text());
  }
  programs.end();
  std::lock_guard<std::timed_mutex> reporting(reportLock());
  buildMatrix(m, *s.runner.Files);

  // The page first: a reader of standard output that stops early (| head)
  // must not cost it. A page that cannot be written costs nothing else: the
  // report still goes to standard output, and the error comes after it.
  Error pageErr;
  if (s.html)
    pageErr = page.write([&](const ReportSink& sink) { writeMatrixHTML(m, cl.argv, sink); });
  if (s.json) {
    writeMatrixJSON(m, cl.argv, std::string_view::npos, 4, writeOut, "\n");
  } else {
    writeOut(formatMatrixText(m));
  }
  if (pageErr) fatal(cl, pageErr.text());
  return 0;
}

}  // namespace specprobe
