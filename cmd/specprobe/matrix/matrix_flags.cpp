/*
 * Turns the matrix command's arguments into MatrixSettings. The -impl and -from entries are read
 * in the order given, then -impl-encoder and -worker attach to entries already named. The shared
 * run flags build one Runner, and the reports of -from are read and checked before anything runs.
 * Each step returns the first error, and out is filled only after every check has passed.
 * implRunner later copies the shared Runner and gives the copy one implementation's programs.
 */
#include <algorithm>
#include <memory>

#include "cmd/specprobe/flags.h"
#include "cmd/specprobe/matrix/matrix.h"
#include "cmd/specprobe/reports/reports.h"
#include "cmd/specprobe/run/run_settings.h"
#include "probekit/corpus/glob.h"
#include "probekit/corpus/version_files.h"
#include "probekit/process/memory_budget.h"
#include "probekit/text/duration.h"
#include "probekit/text/quote.h"
#include "probekit/toml/utf8.h"

using probekit::Error;

namespace specprobe {

namespace {

// "NAME=VALUE": the name ends at the first "=".
Error splitName(const char* flag, const char* form, const std::string& value, std::string& name,
                std::string& rest) {
  size_t eq = value.find('=');
  // A value with no "=" or with an empty name ("=x") is refused. "a=b=c" gives the name "a" and
  // the rest "b=c".
  if (eq == std::string::npos || eq == 0)
    return Error(std::string(flag) + " " + probekit::quote(value) + ": want " + form);
  name = value.substr(0, eq);
  rest = value.substr(eq + 1);
  // Names are keys of the JSON document and the page, which hold only text.
  if (probekit::toml::findInvalidUtf8(name) != std::string::npos)
    return Error(std::string(flag) + " " + probekit::quote(value) +
                 ": the name is not valid UTF-8");
  return Error();
}

// "NAME=COMMAND": the command is split into words as -decoder is.
Error splitEntry(const char* flag, const std::string& value, std::string& name,
                 std::vector<std::string>& words) {
  std::string command;
  if (Error err = splitName(flag, "NAME=COMMAND", value, name, command)) return err;
  words = splitWords(command);
  // A command that splits into no words is refused, so each -impl entry has a decoder to run.
  if (words.empty())
    return Error(std::string(flag) + " " + probekit::quote(value) + ": the command is empty");
  return Error();
}

// -impl and -from in the order given: NAME=COMMAND and NAME=REPORT.
Error readEntries(const Flag& impl, const Flag& from, std::vector<MatrixImpl>& out) {
  size_t a = 0, b = 0;
  // The two lists are merged by each value's position on the command line, as two sorted lists are
  // merged. For example, "-from a=r.json -impl b=x" gives a, then b.
  while (a < impl.list.size() || b < from.list.size()) {
    const bool live =
        b == from.list.size() || (a < impl.list.size() && impl.order[a] < from.order[b]);
    const char* flag = live ? "-impl" : "-from";
    const std::string& value = live ? impl.list[a++] : from.list[b++];
    MatrixImpl i;
    if (live) {
      if (Error err = splitEntry(flag, value, i.name, i.decoder)) return err;
    } else {
      if (Error err = splitName(flag, "NAME=REPORT", value, i.name, i.report)) return err;
      // splitName accepts an empty rest, so "NAME=" is refused here for -from.
      if (i.report.empty())
        return Error("-from " + probekit::quote(value) + ": the report file name is empty");
    }
    // Names are compared across -impl and -from alike, so each name may appear once in all.
    for (const MatrixImpl& other : out)
      if (other.name == i.name)
        return Error(std::string(flag) + " " + probekit::quote(value) +
                     ": duplicate implementation name " + probekit::quote(i.name));
    out.push_back(std::move(i));
  }
  if (out.empty()) return Error("must have at least one -impl or -from entry");
  return Error();
}

Error readImpls(const Flag& impl, const Flag& from, const Flag& implEncoder, const Flag& worker,
                std::vector<MatrixImpl>& out) {
  if (Error err = readEntries(impl, from, out)) return err;
  // The programs of NAME, named by -impl-encoder or -worker, run here.
  auto find = [&](const char* flag, const std::string& value, const std::string& name,
                  std::vector<MatrixImpl>::iterator& it) {
    it = std::find_if(out.begin(), out.end(), [&](const MatrixImpl& i) { return i.name == name; });
    if (it == out.end())
      return Error(std::string(flag) + " " + probekit::quote(value) + ": no -impl named " +
                   probekit::quote(name));
    // Entries of -from get their programs from the report, so they take no -impl-encoder or
    // -worker.
    if (!it->report.empty())
      return Error(std::string(flag) + " " + probekit::quote(value) + ": " + probekit::quote(name) +
                   " comes from a report (-from), which names its programs");
    return Error();
  };
  for (const std::string& value : implEncoder.list) {
    std::string name;
    std::vector<std::string> words;
    if (Error err = splitEntry("-impl-encoder", value, name, words)) return err;
    std::vector<MatrixImpl>::iterator it;
    if (Error err = find("-impl-encoder", value, name, it)) return err;
    // Each name takes at most one encoder.
    if (!it->encoder.empty())
      return Error("-impl-encoder " + probekit::quote(value) + ": a second encoder for " +
                   probekit::quote(name));
    it->encoder = std::move(words);
  }
  // "-worker NAME=decoder,encoder": which programs of NAME are workers.
  for (const std::string& value : worker.list) {
    std::string name, kindsText;
    // Any error from splitName, including an invalid UTF-8 name, is reported in the single -worker
    // form.
    if (splitName("-worker", "NAME=decoder,encoder", value, name, kindsText))
      return Error("-worker " + probekit::quote(value) + ": want NAME=decoder,encoder");
    std::vector<MatrixImpl>::iterator it;
    if (Error err = find("-worker", value, name, it)) return err;
    WorkerKinds kinds;
    if (Error err = parseWorkerKinds(kindsText, kinds))
      return Error("-worker " + probekit::quote(value) + ": want NAME=decoder,encoder");
    // All of -impl-encoder is read before any -worker, so here their order on the command line
    // does not matter.
    if (kinds.encoder && it->encoder.empty())
      return Error("-worker " + probekit::quote(value) + ": " + probekit::quote(it->name) +
                   " has no -impl-encoder");
    // The kinds add up, so "-worker a=decoder -worker a=encoder" marks both programs.
    it->decoderWorker = it->decoderWorker || kinds.decoder;
    it->encoderWorker = it->encoderWorker || kinds.encoder;
  }
  return Error();
}

// Reads the report of every implementation of -from.
Error readReports(const probekit::Runner& r, std::vector<MatrixImpl>& impls,
                  std::vector<ReportedResults>& out) {
  // One entry per implementation, left empty for those that run here, so out lines up with impls
  // by index.
  out.assign(impls.size(), {});
  std::string corpus;
  for (size_t i = 0; i < impls.size(); ++i) {
    if (impls[i].report.empty()) continue;
    // The corpus identity is worked out once, and only when some implementation comes from a
    // report.
    if (corpus.empty())
      if (Error err = probekit::CorpusIdentity(r, corpus)) return err;
    if (Error err = resultsFromReport(r, corpus, impls[i], out[i]))
      return err.wrap("-from " + probekit::quote(impls[i].name) + ": ");
  }
  return Error();
}

}  // namespace

Error parseMatrixFlags(const std::vector<std::string>& args, MatrixSettings& out) {
  FlagSet flags;
  const Flag& impl = flags.textList("impl");
  const Flag& from = flags.textList("from");
  const Flag& implEncoder = flags.textList("impl-encoder");
  const RunFlags runFlags = defineRunFlags(flags);
  const Flag& json = flags.boolean("json");
  const Flag& html = flags.text("html");
  const Flag& worker = flags.textList("worker");
  // Taken as "test" takes it, so that one set of flags serves both; the
  // matrix writes no colour.
  const Flag& color = flags.text("color", "always");
  if (Error err = flags.parse(args)) return err;

  std::vector<MatrixImpl> impls;
  if (Error err = readImpls(impl, from, implEncoder, worker, impls)) return err;

  probekit::Duration limit{0};
  if (Error err = parseTimeout(runFlags.timeout.text, limit)) return err;
  // "-html=" is present but names no file.
  if (html.present && html.text.empty()) return Error("-html needs a file name");
  if (!flags.remaining().empty()) return Error("no positional arguments allowed");
  if (Error err = checkNotNegative("parallel", runFlags.parallel.integer)) return err;

  probekit::Runner r;
  applyRunFlags(runFlags, limit, r);
  std::vector<std::string> notes;
  if (Error err =
          useCorpusFlag(runFlags.corpus, runFlags.toml.present, r, /*namesOnly=*/false, notes))
    return err;
  if (Error err = settleRunner(r)) return err;
  if (std::string excluded = excludedByVersion(r); !excluded.empty())
    notes.push_back("-corpus: " + excluded);
  // Reports are read with the flags: every problem of one stops the command
  // before anything runs.
  std::vector<ReportedResults> reported;
  // Reports are read after the Runner is settled, because resultsFromReport lists the tests that
  // the Runner selects.
  if (Error err = readReports(r, impls, reported)) return err;
  // readReports has already given each -from entry its report's encoder, so an encoder in a report
  // counts here too.
  bool encoders = std::any_of(impls.begin(), impls.end(),
                              [](const MatrixImpl& i) { return !i.encoder.empty(); });
  if (Error err = checkSelection(r, encoders)) return err;
  ColorSettings unused;
  if (Error err = colorFromFlag(color.present, color.text, false, unused)) return err;

  out.impls = std::move(impls);
  out.reported = std::move(reported);
  out.runner = std::move(r);
  out.notes = std::move(notes);
  out.json = json.on();
  // Cleared first so that an out that is reused does not keep an older -html.
  out.html.reset();
  if (html.present) out.html = html.text;
  return Error();
}

probekit::Runner implRunner(const MatrixSettings& s, const MatrixImpl& impl) {
  probekit::Runner r = s.runner;
  // The output limit follows the parallelism and is shared by the decoder and the encoder.
  const size_t limit = probekit::OutputLimit(r.Parallel);
  r.Decoder = makeParser(impl.decoder, impl.decoderWorker, r.Version, limit);
  // Without an encoder, r.Encoder stays as it was in the shared Runner, which holds none.
  if (!impl.encoder.empty())
    r.Encoder = makeParser(impl.encoder, impl.encoderWorker, r.Version, limit);
  return r;
}

}  // namespace specprobe
