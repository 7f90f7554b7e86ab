/*
 * Turns the test command's arguments into a settled probekit::Runner plus report settings, then
 * runs the tests and prints the reports. parseTestFlags defines every flag, parses, and then
 * checks and builds in a fixed order (commands, patterns, version and corpus through settleRunner,
 * workers, selection, then the report extras), returning the first problem. cmdTest puts the color
 * and diff settings into shared state, exports the TOML version through the environment, opens the
 * optional JUnit file, hooks the progress line, lowers -parallel to the open-file limit, runs,
 * ends the programs and prints under reportLock. The helpers for command lines, patterns, time
 * limits and workers sit between these two steps.
 */
#include "cmd/specprobe/test_cmd.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <optional>
#include <thread>

#include "cmd/specprobe/commands.h"
#include "cmd/specprobe/diff_block.h"
#include "cmd/specprobe/expected_errors.h"
#include "cmd/specprobe/flags.h"
#include "cmd/specprobe/interrupt.h"
#include "cmd/specprobe/junit.h"
#include "cmd/specprobe/slowest.h"
#include "probekit/budget.h"
#include "probekit/duration.h"
#include "probekit/glob.h"
#include "probekit/quote.h"
#include "probekit/running.h"
#include "probekit/worker_parser.h"

using probekit::Error;

namespace specprobe {

namespace {

// A fixed set (space, tab, newline, vertical tab, form feed, carriage return), so the splitting
// below does not depend on the current locale as std::isspace does.
bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Strips from both ends only; a piece of white space only becomes empty, and splitPatterns keeps
// it as an empty pattern.
std::string_view trim(std::string_view s) {
  while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
  return s;
}

// -color only has an effect when given; NO_COLOR decides otherwise.
Error colorFromFlags(const Flag& color, bool noColor, ColorSettings& out) {
  // Reset first, so failureStyle stays at its default unless bold or monochrome sets it. With
  // NO_COLOR set and no -color, color is off; NO_COLOR set with -color=always turns it on.
  out = ColorSettings();
  out.on = !noColor;
  if (!color.present) return Error();
  const std::string& v = color.text;
  if (v == "always" || v == "yes") {
    out.on = true;
  } else if (v == "never" || v == "no" || v == "none" || v == "off") {
    out.on = false;
  } else if (v == "bold" || v == "monochrome") {
    out.on = true;
    out.failureStyle = "\x1b[1m";
  } else {
    return Error("invalid value for -color: " + probekit::quote(v));
  }
  return Error();
}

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

// Stops at the first invalid pattern and names the flag it came from, so -run problems are
// reported before -skip ones by the caller's order.
Error checkGlobs(const std::vector<std::string>& patterns, const char* flag) {
  for (const std::string& p : patterns) {
    if (!probekit::globValid(p))
      return Error("invalid glob pattern " + probekit::quote(p) + " in " + flag +
                   ": syntax error in pattern");
  }
  return Error();
}

}  // namespace

// Trace of "  a\tb ": the spaces are skipped, "a" is cut at the tab, "b" at the space; trailing
// white space makes one more pass where i equals start, so nothing empty is pushed.
std::vector<std::string> splitWords(std::string_view s) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && isSpace(s[i])) ++i;
    size_t start = i;
    while (i < s.size() && !isSpace(s[i])) ++i;
    if (i > start) words.emplace_back(s.substr(start, i - start));
  }
  return words;
}

// Trace of "a, b,,c": "a", "b", "" and "c". An empty value gives one empty pattern, and a value
// without a comma gives itself trimmed.
std::vector<std::string> splitPatterns(const std::vector<std::string>& values) {
  std::vector<std::string> patterns;
  for (std::string_view v : values) {
    for (;;) {
      size_t comma = v.find(',');
      patterns.emplace_back(trim(v.substr(0, comma)));
      if (comma == std::string_view::npos) break;
      v.remove_prefix(comma + 1);
    }
  }
  return patterns;
}

Error checkNotNegative(const char* name, int64_t value) {
  if (value >= 0) return Error();
  return Error(std::string("invalid value for -") + name + ": " + std::to_string(value) +
               " (must be 0 or more)");
}

// Errors from parseDuration are returned unchanged; zero passes the check.
Error parseTimeout(const std::string& text, probekit::Duration& out) {
  if (Error err = probekit::parseDuration(text, out)) return err;
  // A negative limit would fail every test without running anything.
  if (out.count() < 0)
    return Error("invalid value for -timeout: " + probekit::quote(text) + " (must be 0 or more)");
  return Error();
}

// "valid/bool/bool.toml" and ".json", the file names that "list" prints,
// stand for the test valid/bool/bool; no test name ends in either.
void dropFileEndings(std::vector<std::string>& patterns) {
  for (std::string& p : patterns) {
    for (std::string_view ending : {".toml", ".json"})
      if (p.ends_with(ending)) p.resize(p.size() - ending.size());
  }
}

// NewRunner runs first and takes r by move; the endings are dropped before the glob checks, and
// the implied skip is appended after the dropping, so it is checked like the others.
Error settleRunner(probekit::Runner& r) {
  r = probekit::NewRunner(std::move(r));
  dropFileEndings(r.RunTests);
  dropFileEndings(r.SkipTests);
  // The 64-bit integer test holds values that a float cannot hold exactly.
  if (r.IntAsFloat) r.SkipTests.push_back("valid/integer/long");
  if (Error err = checkGlobs(r.RunTests, "-run")) return err;
  return checkGlobs(r.SkipTests, "-skip");
}

// ProgramsWithinFileLimit fills limit and returns how many programs fit. A -parallel of 0 counts
// as one here but is left as 0 when one fits. Example: -parallel 64 with room for 20 sets parallel
// to 20 and prints the note.
Error fitParallelToFileLimit(const std::string& program, int64_t& parallel) {
  long long limit = 0;
  long long fits = probekit::ProgramsWithinFileLimit(limit);
  if (fits < 1)
    return Error("the open-file limit (" + std::to_string(limit) +
                 ") leaves no room to run a program; raise it with ulimit -n");
  int64_t wanted = std::max<int64_t>(parallel, 1);
  if (wanted <= fits) return Error();
  parallel = fits;
  // Said once, on standard error: the reports stay as they are.
  std::string line = program + ": -parallel " + std::to_string(wanted) + " lowered to " +
                     std::to_string(fits) + ": the open-file limit (" + std::to_string(limit) +
                     ") allows no more\n";
  if (::write(STDERR_FILENO, line.data(), line.size()) < 0) {
  }
  return Error();
}

Error checkSelection(const probekit::Runner& r, bool encoderTests) {
  if (r.RunTests.empty()) return Error();
  std::vector<std::string> names;
  if (r.List(names)) return Error();  // the run reports a version it does not know
  bool encoderOnly = false;
  for (const std::string& name : names) {
    bool selected = std::any_of(r.RunTests.begin(), r.RunTests.end(),
                                [&](const std::string& p) { return probekit::globMatch(p, name); });
    if (!selected) continue;
    if (encoderTests || !name.starts_with("encoder/")) return Error();
    encoderOnly = true;
  }
  std::string patterns = probekit::quoteList(r.RunTests);
  if (encoderOnly)
    return Error("-run selects only encoder tests, which need an encoder: " + patterns);
  return Error("-run selects no test of TOML " + r.Version + ": " + patterns +
               "; a pattern matches whole test names, such as \"valid/bool/bool\", "
               "\"invalid/bool/just-t\" or \"encoder/bool/bool\" (\"valid/bool/*\" selects a "
               "directory)");
}

// Cut like the pattern flags, so "decoder, encoder" is accepted and a word may repeat; an empty
// value or a trailing comma leaves an empty word, which is refused.
Error parseWorkerKinds(std::string_view value, WorkerKinds& out) {
  out = WorkerKinds();
  for (const std::string& word : splitPatterns({std::string(value)})) {
    if (word == "decoder") {
      out.decoder = true;
    } else if (word == "encoder") {
      out.encoder = true;
    } else {
      return Error("invalid value for -worker: " + probekit::quote(std::string(value)) +
                   " (want decoder, encoder or decoder,encoder)");
    }
  }
  return Error();
}

// Only a worker is given the version, to put in its requests; a program run once per test learns
// it from kVersionVariable.
probekit::ParserPtr makeParser(std::vector<std::string> words, bool worker,
                               const std::string& version, size_t outputLimit) {
  if (worker)
    return std::make_shared<probekit::WorkerParser>(std::move(words), version, outputLimit);
  return std::make_shared<probekit::CommandParser>(std::move(words), outputLimit);
}

// The affinity mask counts only the processors this process may use; when it cannot be read or is
// empty, hardware_concurrency is tried, and 0 from it becomes 1.
int64_t availableProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    int n = CPU_COUNT(&set);
    if (n > 0) return n;
  }
  unsigned n = std::thread::hardware_concurrency();
  return n > 0 ? n : 1;
}

// The last argument 1 replaces any value the environment already held.
void tellProgramsTheVersion(const std::string& version) {
  ::setenv(kVersionVariable, version.c_str(), 1);
}

// Defaults: -toml 1.0.0, -timeout 1s, -parallel the available processors (worked out when the flag
// is defined), -progress auto; -color's default is unused, since colorFromFlags looks only at a
// given value.
Error parseTestFlags(const std::vector<std::string>& args, bool noColor, TestSettings& out) {
  FlagSet flags;
  const Flag& decoder = flags.text("decoder");
  const Flag& encoder = flags.text("encoder");
  const Flag& toml = flags.text("toml", "1.0.0");
  const Flag& verbose = flags.counting("v");
  const Flag& color = flags.text("color", "always");
  const Flag& skip = flags.textList("skip");
  const Flag& run = flags.textList("run");
  const Flag& parallel = flags.integer("parallel", availableProcessors());
  const Flag& script = flags.boolean("script");
  const Flag& intAsFloat = flags.boolean("int-as-float");
  const Flag& errors = flags.text("errors");
  const Flag& timeout = flags.text("timeout", "1s");
  const Flag& skipMustErr = flags.boolean("skip-must-err", "skip-must-error");
  const Flag& json = flags.boolean("json");
  const Flag& junit = flags.text("junit");
  const Flag& progress = flags.text("progress", "auto");
  const Flag& slowest = flags.integer("slowest", 0);
  const Flag& diff = flags.boolean("diff");
  const Flag& worker = flags.text("worker");
  if (Error err = flags.parse(args)) return err;
  // What shapes the verdicts is given again by the known-failures script.
  out.scriptFlags = givenFlags({&timeout, &intAsFloat, &errors, &run, &skip, &parallel, &worker});

  // Checked before anything is read, so these come ahead of every value error.
  if (script.on() && json.on()) return Error("-script does not support -json");
  if (decoder.text.empty()) return Error("must have -decoder command");

  probekit::Duration limit{0};
  if (Error err = parseTimeout(timeout.text, limit)) return err;

  // Left empty without -errors, so the runner can tell no map from an empty one.
  std::optional<ErrorMap> expected;
  if (errors.present) {
    expected.emplace();
    if (Error err = readExpectedErrors(errors.text, *expected)) return err;
  }

  if (!flags.remaining().empty()) return Error("no positional arguments allowed");

  // A command line of white space only has no program to start. The more
  // programs run at once, the less of each one's output is read.
  probekit::Runner r;
  // Taken from the requested -parallel, before cmdTest may lower it to the file limit.
  const size_t outputLimit = probekit::OutputLimit(parallel.integer);
  std::vector<std::string> encoderWords;
  // An empty -encoder means no encoder; a given one of white space only is an error.
  if (!encoder.text.empty()) {
    encoderWords = splitWords(encoder.text);
    if (encoderWords.empty()) return Error("-encoder command is empty");
  }
  std::vector<std::string> decoderWords = splitWords(decoder.text);
  if (decoderWords.empty()) return Error("-decoder command is empty");

  // Patterns must be in r before settleRunner drops file endings and checks them.
  r.RunTests = splitPatterns(run.list);
  r.SkipTests = splitPatterns(skip.list);

  // A run needs at least one slot; 0 means the runner's default of one.
  if (Error err = checkNotNegative("parallel", parallel.integer)) return err;

  r.Version = toml.text;
  r.Parallel = parallel.integer;
  r.Timeout = limit;
  r.IntAsFloat = intAsFloat.on();
  r.SkipMustError = skipMustErr.on();
  r.Errors = std::move(expected);
  if (Error err = settleRunner(r)) return err;
  // Workers are told the settled version in every request.
  WorkerKinds workers;
  // Without -worker both kinds stay false and both commands are run once per test.
  if (worker.present) {
    if (Error err = parseWorkerKinds(worker.text, workers)) return err;
    if (workers.encoder && encoderWords.empty()) return Error("-worker encoder needs -encoder");
  }
  // r.Version is read after settleRunner, so workers get the settled version.
  r.Decoder = makeParser(std::move(decoderWords), workers.decoder, r.Version, outputLimit);
  if (!encoderWords.empty())
    r.Encoder = makeParser(std::move(encoderWords), workers.encoder, r.Version, outputLimit);
  out.worker = worker.present ? worker.text : "";
  // Runs after the encoder is made, so selected encoder tests count as runnable only when an
  // encoder is given.
  if (Error err = checkSelection(r, r.Encoder != nullptr)) return err;

  if (Error err = colorFromFlags(color, noColor, out.color)) return err;

  // The extras are checked last, so that the checks above keep their order.
  if (Error err = parseProgressMode(progress.text, out.progress)) return err;
  if (Error err = checkNotNegative("slowest", slowest.integer)) return err;
  // Both belong to the text report; the JSON report and the script are fixed.
  const char* otherForm = script.on() ? "-script" : json.on() ? "-json" : nullptr;
  if (slowest.integer > 0 && otherForm)
    return Error(std::string("-slowest does not support ") + otherForm);
  if (diff.on() && otherForm) return Error(std::string("-diff does not support ") + otherForm);
  if (junit.present) out.junit = junit.text;
  out.slowest = slowest.integer;
  out.diff = diff.on();

  out.runner = std::move(r);
  out.verbosity = verbose.count;
  out.script = script.on();
  out.json = json.on();
  return Error();
}

// The settings are put in their shared places and the version into the environment before Run
// starts any thread.
int cmdTest(const CommandLine& cl) {
  TestSettings s;
  if (Error err = parseTestFlags(cl.args, std::getenv("NO_COLOR") != nullptr, s))
    fatal(cl, err.text());
  colorSettings() = s.color;
  diffEnabled() = s.diff;
  tellProgramsTheVersion(s.runner.Version);

  JUnitFile junit;
  // Opened before the run, so a file that cannot be created stops the command before any program
  // starts.
  if (s.junit)
    if (Error err = junit.open(*s.junit)) fatal(cl, err.text());
  ProgressLine progress(STDERR_FILENO);
  // The callback holds progress by reference; progress outlives Run, since both live in this
  // function.
  if (progressWanted(s.progress, STDERR_FILENO))
    s.runner.Progress = [&](const probekit::Tests& filed, size_t total) {
      progress.update(filed, total);
    };

  // Lowers s.runner.Parallel itself, after parsing and before the programs start.
  if (Error err = fitParallelToFileLimit(cl.program, s.runner.Parallel)) fatal(cl, err.text());
  // Every way out of the run ends the programs and what they leave behind.
  ProgramsRun programs(cl.program);
  probekit::Tests tests;
  Error runErr = s.runner.Run(tests);
  // The programs are ended before the report lock is taken.
  programs.end();
  // Held to the end of the function, so nothing else writes while the reports are printed.
  std::lock_guard<std::timed_mutex> reporting(reportLock());
  progress.clear();
  // An error before the run leaves nothing to report. One after it (expected
  // errors left over) comes after every report: the run's results are not
  // thrown away.
  if (runErr && !tests.Ran) fatal(cl, runErr.text());
  if (s.junit)
    if (Error err = junit.write(tests)) fatal(cl, err.text());

  int status = 0;
  if (s.script) {
    // The script lists the failures as known ones; it is not itself a failure.
    writeOut(formatScript(s.runner, tests, s.scriptFlags));
  } else {
    if (s.json)
      printJSON(s.runner, tests, s.verbosity, cl.argv);
    else
      printText(s.runner, tests, s.verbosity);
    if (s.slowest > 0) writeOut(formatSlowest(tests, s.slowest));
    // Any failed valid, invalid or encoder test makes the status 1; skipped tests do not.
    bool failed = tests.FailedValid > 0 || tests.FailedEncoder > 0 || tests.FailedInvalid > 0;
    status = failed ? 1 : 0;
  }
  // An error after a run that ran is raised only after every report has been written.
  if (runErr) fatal(cl, runErr.text());
  return status;
}

}  // namespace specprobe
