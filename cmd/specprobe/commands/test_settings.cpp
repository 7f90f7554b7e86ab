#include "cmd/specprobe/commands/test_settings.h"

#include <initializer_list>
#include <optional>

#include "cmd/specprobe/flags.h"
#include "cmd/specprobe/run/expected_errors.h"
#include "cmd/specprobe/run/rerun.h"
#include "probekit/process/memory_budget.h"
#include "probekit/text/quote.h"

using probekit::Error;

namespace specprobe {

namespace {

// The flags given on the command line, one argument per value, as
// "-name=value" ("-name" for a switch that is on).
std::vector<std::string> givenFlags(std::initializer_list<const Flag*> flags) {
  std::vector<std::string> args;
  for (const Flag* f : flags) {
    if (!f->present) continue;
    switch (f->kind) {
      case Flag::Kind::Bool:
        if (f->on()) args.push_back("-" + f->name);
        break;
      case Flag::Kind::Count:
        for (int64_t i = 0; i < f->count; ++i) args.push_back("-" + f->name);
        break;
      case Flag::Kind::Text:
        args.push_back("-" + f->name + "=" + f->text);
        break;
      case Flag::Kind::Int:
        args.push_back("-" + f->name + "=" + std::to_string(f->integer));
        break;
      case Flag::Kind::TextList:
        for (const std::string& v : f->list) args.push_back("-" + f->name + "=" + v);
        break;
    }
  }
  return args;
}

}  // namespace

Error parseTestFlags(const std::vector<std::string>& args, bool noColor, TestSettings& out) {
  FlagSet flags;
  const Flag& decoder = flags.text("decoder");
  const Flag& encoder = flags.text("encoder");
  const RunFlags runFlags = defineRunFlags(flags);
  const Flag &run = runFlags.run, &skip = runFlags.skip, &parallel = runFlags.parallel,
             &timeout = runFlags.timeout, &intAsFloat = runFlags.intAsFloat;
  const Flag& verbose = flags.counting("v");
  const Flag& color = flags.text("color", "always");
  const Flag& script = flags.boolean("script");
  const Flag& errors = flags.text("errors");
  const Flag& skipMustErr = flags.boolean("skip-must-err", "skip-must-error");
  const Flag& json = flags.boolean("json");
  const Flag& junit = flags.text("junit");
  const Flag& progress = flags.text("progress", "auto");
  const Flag& slowest = flags.integer("slowest", 0);
  const Flag& diff = flags.boolean("diff");
  const Flag& worker = flags.text("worker");
  const Flag& rerun = flags.text("rerun");
  const Flag& brief = flags.boolean("brief");
  const Flag& skipAlways = flags.textList("skip-always");
  if (Error err = flags.parse(args)) return err;
  // What shapes the verdicts is given again by the known-failures script,
  // which runs with -skip-must-err: a test that this run skipped without it
  // is no known failure, and stays left out there with -skip-always.
  out.scriptFlags = givenFlags({&timeout, &intAsFloat, &errors, &runFlags.corpus, &run});
  for (const std::string& v : skip.list)
    out.scriptFlags.push_back((skipMustErr.on() ? "-skip=" : "-skip-always=") + v);
  for (const std::string& flag : givenFlags({&skipAlways, &parallel, &worker}))
    out.scriptFlags.push_back(flag);

  if (script.on() && json.on()) return Error("-script does not support -json");
  if (decoder.text.empty()) return Error("must have -decoder command");

  probekit::Duration limit{0};
  if (Error err = parseTimeout(timeout.text, limit)) return err;

  std::optional<ErrorMap> expected;
  if (errors.present) {
    expected.emplace();
    if (Error err = readExpectedErrors(errors.text, *expected)) return err;
  }

  if (!flags.remaining().empty()) return Error("no positional arguments allowed");

  // A command line of white space only has no program to start. The more
  // programs run at once, the less of each one's output is read.
  probekit::Runner r;
  const size_t outputLimit = probekit::OutputLimit(parallel.integer);
  std::vector<std::string> encoderWords;
  if (!encoder.text.empty()) {
    encoderWords = splitWords(encoder.text);
    if (encoderWords.empty()) return Error("-encoder command is empty");
  }
  std::vector<std::string> decoderWords = splitWords(decoder.text);
  if (decoderWords.empty()) return Error("-decoder command is empty");

  // A run needs at least one slot; 0 means the runner's default of one.
  if (Error err = checkNotNegative("parallel", parallel.integer)) return err;

  applyRunFlags(runFlags, limit, r);
  r.SkipMustError = skipMustErr.on();
  r.Errors = std::move(expected);
  if (Error err =
          useCorpusFlag(runFlags.corpus, runFlags.toml.present, r, /*namesOnly=*/false, out.notes))
    return err;
  if (Error err = settleRunner(r)) return err;
  if (Error err = addSkipAlways(skipAlways.list, r)) return err;
  // Workers are told the settled version in every request.
  WorkerKinds workers;
  if (worker.present) {
    if (Error err = parseWorkerKinds(worker.text, workers)) return err;
    if (workers.encoder && encoderWords.empty()) return Error("-worker encoder needs -encoder");
  }
  r.Decoder = makeParser(std::move(decoderWords), workers.decoder, r.Version, outputLimit);
  if (!encoderWords.empty())
    r.Encoder = makeParser(std::move(encoderWords), workers.encoder, r.Version, outputLimit);
  out.worker = worker.present ? worker.text : "";
  if (rerun.present) {
    RerunReport report;
    if (Error err = readRerunReport(rerun.text, report)) return err;
    if (Error err = selectRerun(rerun.text, report, r, out.nothingToRerun)) return err;
  }
  if (out.nothingToRerun.empty())
    if (Error err = checkSelection(r, r.Encoder != nullptr)) return err;

  if (Error err = colorFromFlag(color.present, color.text, noColor, out.color)) return err;

  // The extras are checked last, so that the checks above keep their order.
  if (Error err = parseProgressMode(progress.text, out.progress)) return err;
  if (Error err = checkNotNegative("slowest", slowest.integer)) return err;
  // Both belong to the text report; the JSON report and the script are fixed.
  const char* otherForm = script.on() ? "-script" : json.on() ? "-json" : nullptr;
  if (slowest.integer > 0 && otherForm)
    return Error(std::string("-slowest does not support ") + otherForm);
  if (diff.on() && otherForm) return Error(std::string("-diff does not support ") + otherForm);
  if (brief.on() && otherForm) return Error(std::string("-brief does not support ") + otherForm);
  // A diff belongs to the details of a failure, which -brief leaves out.
  if (diff.on() && brief.on()) return Error("-diff does not support -brief");
  if (junit.present) out.junit = junit.text;
  out.slowest = slowest.integer;
  out.diff = diff.on();
  out.brief = brief.on();

  out.runner = std::move(r);
  out.verbosity = verbose.count;
  out.script = script.on();
  out.json = json.on();
  return Error();
}

}  // namespace specprobe
