#include <mutex>

#include "cmd/specprobe/commands/commands.h"
#include "cmd/specprobe/files/replace_file.h"
#include "cmd/specprobe/matrix/matrix.h"
#include "cmd/specprobe/run/interrupt.h"
#include "cmd/specprobe/run/run_settings.h"
#include "probekit/quote.h"

using probekit::Error;

namespace specprobe {

// Failures are what the matrix shows, not a failure of the command: it ends
// with 0 whenever its reports are written.
int cmdMatrix(const CommandLine& cl) {
  MatrixSettings s;
  if (Error err = parseMatrixFlags(cl.args, s)) fatal(cl, err.text());
  // Every implementation is checked before the first one runs.
  for (const MatrixImpl& impl : s.impls) {
    if (!impl.report.empty()) continue;
    if (Error err = implRunner(s, impl).CheckPrograms())
      fatal(cl, "-impl " + probekit::quote(impl.name) + ": " + err.text());
  }

  // A whole-corpus run of several programs takes a while; a page that cannot
  // be written should stop it before it starts.
  if (s.html) {
    if (Error err = checkReplaceable(*s.html)) fatal(cl, err.text());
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
  if (Error err = fitParallelToFileLimit(cl.program, s.runner.Parallel)) fatal(cl, err.text());
  // Every way out of the runs ends the programs and what they leave behind.
  ProgramsRun programs(cl.program);
  for (size_t i = 0; i < s.impls.size(); ++i) {
    if (!s.impls[i].report.empty()) continue;
    if (Error err = implRunner(s, s.impls[i]).Run(m.results[i])) fatal(cl, err.text());
  }
  programs.end();
  std::lock_guard<std::timed_mutex> reporting(reportLock());
  buildMatrix(m, *s.runner.Files);

  writeOut(s.json ? formatMatrixJSON(m, cl.argv) : formatMatrixText(m));
  if (s.html) {
    if (Error err = replaceFile(*s.html, formatMatrixHTML(m, cl.argv))) fatal(cl, err.text());
  }
  return 0;
}

}  // namespace specprobe
