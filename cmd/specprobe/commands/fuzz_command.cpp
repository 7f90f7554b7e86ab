#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string>

#include "cmd/specprobe/commands/commands.h"
#include "cmd/specprobe/commands/fuzz_settings.h"
#include "cmd/specprobe/files/findings_dir.h"
#include "cmd/specprobe/reports/fuzz_report.h"
#include "cmd/specprobe/run/interrupt.h"
#include "cmd/specprobe/run/run_settings.h"
#include "probekit/runner.h"

using probekit::Error;

namespace specprobe {

namespace {

// Why a program cannot be started at all, in the words of the test command.
Error checkPrograms(const FuzzSettings& s) {
  probekit::Runner r;
  r.Version = s.version;
  r.Decoder = s.search.decoder;
  r.Encoder = s.search.encoder;
  return probekit::NewRunner(std::move(r)).CheckPrograms();
}

}  // namespace

int cmdFuzz(const CommandLine& cl) {
  FuzzSettings s;
  if (Error err = parseFuzzFlags(cl.args, noColorWanted(), s)) fatal(cl, err.text());
  // Everything that can be found out before a program starts is.
  if (!s.out.empty())
    if (Error err = checkFindingsDir(s.out, s.version)) fatal(cl, err.text());
  if (Error err = checkPrograms(s)) fatal(cl, err.text());
  // A slot that tries documents and trees keeps an idle worker of the other
  // kind beside the program it runs.
  const bool both = s.search.decoder && s.search.encoder;
  const bool worker = (s.search.decoder && s.search.decoder->Persistent()) ||
                      (s.search.encoder && s.search.encoder->Persistent());
  if (Error err = fitParallelToFileLimit(cl.program, both && worker ? 2 : 1, s.search.parallel))
    fatal(cl, err.text());
  colorSettings() = s.color;
  tellProgramsTheVersion(s.version);
  s.search.corpus = probekit::search::CorpusDocuments(s.version);

  ProgressLine progress(STDERR_FILENO);
  std::mutex progressLock;  // the progress line and the warnings that go above it
  if (progressWanted(s.progress, STDERR_FILENO))
    s.search.progress = [&](uint64_t documents, size_t findings) {
      std::lock_guard<std::mutex> lock(progressLock);
      progress.show(fuzzProgressText(documents, s.search.count, findings));
    };
  s.search.notice = [&](const std::string& text) {
    std::lock_guard<std::mutex> lock(progressLock);
    progress.clear();
    printError(cl, text);
  };
  std::atomic<int> signalled{0};
  s.search.interrupted = [&] { return signalled.load() != 0; };
  if (s.time) s.search.until = probekit::Clock::now() + *s.time;

  // Every way out of the run ends the programs and what they leave behind;
  // Ctrl-C ends the search and still reports what it found.
  ProgramsRun programs(cl.program);
  reportOnInterrupt(&signalled);
  FuzzRun run;
  // A search that could not go on (a worker that cannot be started again)
  // hands back what it found: it is reported, and why it stopped after it.
  const Error stopped = probekit::search::Search(s.search, run.result);
  programs.end();
  std::lock_guard<std::timed_mutex> reporting(reportLock());
  progress.clear();

  run.version = s.version;
  run.seed = s.search.seed;
  run.verbosity = s.verbosity;
  run.stopped = stopped ? stopped.text() : "";
  if (s.search.decoder) run.decoder = s.search.decoder->Cmd();
  if (s.search.encoder) run.encoder = s.search.encoder->Cmd();
  // The files come before the report, which says what was written; a
  // failure to write (a full disk) comes after it.
  Error writeError;
  if (!s.out.empty()) {
    run.out = s.out;
    std::vector<std::vector<probekit::search::FindingFile>> files;
    for (const probekit::search::Finding& f : run.result.findings)
      files.push_back(probekit::search::FindingFiles(f, s.search.syntax.version));
    writeError = writeFindingFiles(s.out, s.version, files, run.files);
    run.outError = writeError ? writeError.text() : "";
  }
  writeOut(s.json ? formatFuzzJSON(run, cl.argv) : formatFuzzText(run));
  if (stopped || writeError) {
    if (stopped) printError(cl, stopped.text());
    if (writeError) printError(cl, "-out: " + writeError.text());
    return 1;
  }
  if (!run.result.findings.empty()) return 1;
  // An interrupted search that found nothing did not show that there is
  // nothing to find.
  return signalled ? 128 + signalled.load() : 0;
}

}  // namespace specprobe
