// Evaluation of valid and encoder tests: run the program, read the expected
// file and the program's output into trees, and compare them.

#include <cstdio>
#include <cstdlib>

#include "probekit/judge/encoder_compare.h"
#include "probekit/judge/json_nul.h"
#include "probekit/process/memory_budget.h"
#include "probekit/test.h"
#include "probekit/text/cut_text.h"
#include "probekit/text/quote.h"
#include "probekit/toml/reader.h"

namespace probekit {

namespace {

// The expected documents of the corpus are read as TOML 1.1.0, a superset of
// 1.0.0. An encoder's output is read by the run's version: a document that
// a 1.0.0 decoder rejects is no answer in a 1.0.0 run.
constexpr toml::Version kWantVersion = toml::Version::V1_1_0;

}  // namespace

ReadResult Test::ReadWant(const FileTree& files) const {
  if (Invalid()) {
    // No input reaches this; only a programming error does.
    std::fputs("kitprobe.Test.ReadWant: invalid tests do not have a 'correct' version\n", stderr);
    std::abort();
  }
  ReadResult r;
  r.file = Path + (Encoder() ? ".toml" : ".json");
  r.err = files.readFile(r.file, r.text);
  if (r.err) r.text.clear();
  return r;
}

Error Test::ReadWantJSON(const FileTree& files, nlohmann::json& out) {
  ReadResult r = ReadWant(files);
  Want = r.text;
  if (r.err) return r.err;
  // A test directory's descriptions are checked before the run, but the
  // file may have changed since: a tree too deep is never built.
  if (ShapeOf(Want, /*toml=*/false).depth > kJudgeDepth)
    return Error("decode JSON file " + quote(r.file) + ":\n  nested more than " +
                 std::to_string(kJudgeDepth) + " levels deep");
  if (Error err = ParseJSON(Want, out))
    return Error("decode JSON file " + quote(r.file) + ":\n  " + err.text());
  return Error();
}

Error Test::ReadWantTOML(const FileTree& files, toml::Value& out) {
  ReadResult r = ReadWant(files);
  Want = r.text;
  if (r.err) return r.err;
  if (Error err = toml::read(Want, kWantVersion, out))
    return Error("could not decode TOML file " + quote(r.file) + ":\n  " + err.text());
  return Error();
}

Test Test::runValid(const Parser& parser, const FileTree& files,
                    const nlohmann::json* given) const {
  Test t = *this;
  // The expected answer goes with every failure, also when the program gave
  // none (rejected the document, timed out, crashed); a fault of the file
  // itself is reported below once there is an answer to judge.
  if (!given) t.Want = t.ReadWant(files).text;
  if (!t.startRun(parser, files)) return t;

  // A rejection (exit 1): its message on standard error is the failure.
  if (t.OutputFromStderr) {
    t.Failure = t.Output;
    return t;
  }
  if (t.Output.empty()) {
    t.Failure = "stdout is empty";
    return t;
  }

  if (t.Encoder()) {
    toml::Value want, have;
    if (Error err = t.ReadWantTOML(files, want)) {
      t.Failure = "BUG IN TEST CASE: " + err.text();
      return t;
    }
    if (Error err = CheckJudgeable(t.Output, /*toml=*/true)) {
      t.Failure = err.text();
      return t;
    }
    if (Error err = readEncoderOutput(t.Output, t.TOMLVersion, have)) {
      t.Failure = "decode TOML from encoder:\n  " + err.text();
      return t;
    }
    return t.CompareTOML(want, have);
  }

  nlohmann::json read, have;
  if (!given) {
    if (Error err = t.ReadWantJSON(files, read)) {
      t.Failure = err.text();
      return t;
    }
  }
  const nlohmann::json& want = given ? *given : read;
  if (Error err = CheckJudgeable(t.Output, /*toml=*/false)) {
    t.Failure = err.text();
    return t;
  }
  if (Error err = ParseJSON(t.Output, have)) {
    t.Failure = "decode JSON output from parser:\n  " + err.text();
    return t;
  }
  return t.CompareJSON(want, have);
}

nlohmann::ordered_json toJSON(const Test& t) {
  nlohmann::ordered_json j;
  j["path"] = t.Path;
  j["kind"] = kindName(t.Type());
  j["skipped"] = t.Skipped;
  j["failure"] = t.Failure;
  j["key"] = t.Key;
  j["input"] = t.Input;
  j["output"] = t.Output;
  // Only present when there is something: reports of programs that keep
  // standard error quiet stay as they were.
  if (!t.Stderr.empty()) j["stderr"] = t.Stderr;
  j["want"] = t.Want;
  j["output_from_stderr"] = t.OutputFromStderr;
  j["pid"] = t.PID;
  j["time_ms"] = std::chrono::round<std::chrono::milliseconds>(t.Elapsed).count();
  // A test that timed out and ran again alone: what its first run failed with.
  if (t.Retried()) {
    j["retried"] = true;
    j["first_failure"] = t.FirstFailure;
  }
  return j;
}

}  // namespace probekit
