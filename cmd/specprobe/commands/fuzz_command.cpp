#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <mutex>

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
    if (Error err = checkFindingsDir(s.out)) fatal(cl, err.text());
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
  if (progressWanted(s.progress, STDERR_FILENO))
    s.search.progress = [&](uint64_t documents, size_t findings) {
      progress.show(fuzzProgressText(documents, s.search.count, findings));
    };
  std::atomic<int> signalled{0};
  s.search.interrupted = [&] { return signalled.load() != 0; };
  if (s.time) s.search.until = probekit::Clock::now() + *s.time;

  // Every way out of the run ends the programs and what they leave behind;
  // Ctrl-C ends the search and still reports what it found.
  ProgramsRun programs(cl.program);
  reportOnInterrupt(&signalled);
  FuzzRun run;
  Error err = probekit::search::Search(s.search, run.result);
  programs.end();
  std::lock_guard<std::timed_mutex> reporting(reportLock());
  progress.clear();
  if (err) fatal(cl, err.text());

  run.version = s.version;
  run.seed = s.search.seed;
  if (s.search.decoder) run.decoder = s.search.decoder->Cmd();
  if (s.search.encoder) run.encoder = s.search.encoder->Cmd();
  if (!s.out.empty()) {
    run.out = s.out;
    std::vector<probekit::search::FindingFile> files;
    for (const probekit::search::Finding& f : run.result.findings) {
      run.files.emplace_back();
      for (probekit::search::FindingFile& file :
           probekit::search::FindingFiles(f, s.search.syntax.version)) {
        run.files.back().push_back(file.path);
        files.push_back(std::move(file));
      }
    }
    if (Error werr = writeFindingFiles(s.out, files)) fatal(cl, werr.text());
  }
  writeOut(s.json ? formatFuzzJSON(run, cl.argv) : formatFuzzText(run));
  if (!run.result.findings.empty()) return 1;
  // An interrupted search that found nothing did not show that there is
  // nothing to find.
  return signalled ? 128 + signalled.load() : 0;
}

}  // namespace specprobe
