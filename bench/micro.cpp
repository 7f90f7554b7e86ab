// Micro-benchmarks of the pieces of a run that are our own code: the TOML
// reader, the JSON comparison, the pretty-printer of the detailed report,
// building and listing the corpus, judging every test of the corpus with a
// program that answers at once, and one run of a real (trivial) program
// through the process runner.
//
//   build-bench/bench/bench_micro [--benchmark_filter=REGEX]

#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "cmd/specprobe/reports/pretty_json.h"
#include "probekit/process/parser.h"
#include "probekit/process/worker_answer.h"
#include "probekit/runner.h"
#include "probekit/test.h"
#include "probekit/toml/description.h"
#include "probekit/toml/reader.h"

namespace {

using probekit::toml::Version;

// A TOML document of about `bytes` bytes that touches most of the grammar:
// headers, arrays of tables, dotted and quoted keys, every scalar kind,
// escapes, multi-line strings, nested arrays and inline tables.
std::string generateDocument(size_t bytes) {
  std::string doc = "title = \"generated\"\n\n";
  for (int i = 0; doc.size() < bytes; i++) {
    std::string n = std::to_string(i);
    doc += "[section." + n + "]\n";
    doc += "name = \"item \\\"" + n + "\\\" with escapes \\t \\u00e9 and é\"\n";
    doc += "literal = 'C:\\path\\" + n + "'\n";
    doc += "count = " + std::to_string(i * 7919) + "\n";
    doc += "hex = 0xdead_beef\nneg = -1_000_000\n";
    doc += "ratio = " + std::to_string(i) + ".25e-3\n";
    doc += "enabled = true\n";
    doc += "when = 1979-05-27T07:32:00.999999-07:00\n";
    doc += "day = 1979-05-27\nlocal = 1979-05-27T00:32:00\nat = 07:32:00\n";
    doc += "tags = [\"a\", \"b\", \"c\", [1, 2, 3], 4.5]\n";
    doc += "point = { x = 1, y = 2, z = { deep = \"yes\" } }\n";
    doc += "dotted.key.\"quoted part\" = " + n + "\n";
    doc += "text = \"\"\"\nfirst line\n  second line \\\n  joined\"\"\"\n";
    doc += "[[section." + n + ".items]]\nk = 1\n[[section." + n + ".items]]\nk = 2\n\n";
  }
  return doc;
}

const std::string& largeDocument() {
  static const std::string doc = generateDocument(size_t{1} << 20);
  return doc;
}

const nlohmann::json& largeDescription() {
  static const nlohmann::json desc = [] {
    probekit::toml::Value root;
    if (probekit::toml::read(largeDocument(), Version::V1_0_0, root)) return nlohmann::json();
    return probekit::toml::toDescription(root);
  }();
  return desc;
}

void BM_TomlRead(benchmark::State& state) {
  const std::string& doc = largeDocument();
  for (auto _ : state) {
    probekit::toml::Value root;
    probekit::Error err = probekit::toml::read(doc, Version::V1_0_0, root);
    if (err) {
      state.SkipWithError(err.text().c_str());
      return;
    }
    benchmark::DoNotOptimize(root);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
}
BENCHMARK(BM_TomlRead)->Unit(benchmark::kMillisecond);

// Two equal trees: the comparison walks all of both.
void BM_CompareJSON(benchmark::State& state) {
  const nlohmann::json& want = largeDescription();
  if (want.is_null()) {
    state.SkipWithError("the generated document does not read");
    return;
  }
  const nlohmann::json have = want;
  const size_t bytes = want.dump().size();
  probekit::Test t;
  t.Path = "valid/generated";
  for (auto _ : state) {
    probekit::Test r = t.CompareJSON(want, have);
    if (r.Failed()) {
      state.SkipWithError(r.Failure.c_str());
      return;
    }
    benchmark::DoNotOptimize(r);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_CompareJSON)->Unit(benchmark::kMillisecond);

void BM_PrettyJSON(benchmark::State& state) {
  const std::string text = largeDescription().dump();
  for (auto _ : state) {
    auto pretty = specprobe::prettyJSON(text);
    if (!pretty) {
      state.SkipWithError("not formatted");
      return;
    }
    benchmark::DoNotOptimize(pretty);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_PrettyJSON)->Unit(benchmark::kMillisecond);

// What `list` and `test` pay at start for the built-in corpus.
void BM_TestCases(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(probekit::TestCases());
}
BENCHMARK(BM_TestCases)->Unit(benchmark::kMicrosecond);

void BM_RunnerList(benchmark::State& state) {
  probekit::Runner r = probekit::NewRunner({});
  std::vector<std::string> names;
  for (auto _ : state) {
    if (probekit::Error err = r.List(names)) {
      state.SkipWithError(err.text().c_str());
      return;
    }
    benchmark::DoNotOptimize(names);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * names.size()));
}
BENCHMARK(BM_RunnerList)->Unit(benchmark::kMicrosecond);

// A program under test that knows every answer and gives it at once, so
// that what is measured is the judging alone: valid tests get their
// expected description, encoder tests their expected TOML, invalid tests
// "Exit 1".
class InstantParser : public probekit::Parser {
  // The answer of a program that exited as its output says.
  static probekit::RunResult answer(std::string output, bool fromStderr) {
    probekit::RunResult r;
    r.pid = 1;
    r.output = std::move(output);
    r.outputFromStderr = fromStderr;
    return r;
  }

 public:
  explicit InstantParser(const probekit::FileTree& files) {
    files.walk(".", [&](const std::string& path, const probekit::FileTree::Entry& e) {
      auto ends = [&](std::string_view end) {
        return path.size() >= end.size() &&
               path.compare(path.size() - end.size(), end.size(), end) == 0;
      };
      if (e.dir || !ends(".toml")) return probekit::Error();
      std::string stem = path.substr(0, path.size() - 5);
      std::string json;
      if (path.rfind("invalid/", 0) == 0) {
        answers_.emplace(e.data, answer("Exit 1\n", true));
      } else if (path.rfind("valid/", 0) == 0 && !files.readFile(stem + ".json", json)) {
        answers_.emplace(e.data, answer(json, false));
        answers_.emplace(json, answer(e.data, false));
      }
      return probekit::Error();
    });
  }
  std::vector<std::string> Cmd() const override { return {"instant"}; }
  probekit::RunResult Run(probekit::Deadline, std::string_view input) const override {
    auto it = answers_.find(std::string(input));
    return it != answers_.end() ? it->second : answer("\n", false);
  }

 private:
  std::unordered_map<std::string, probekit::RunResult> answers_;
};

// Test::Run over every test of TOML 1.0.0, one after another.
void BM_JudgeCorpus(benchmark::State& state) {
  probekit::Runner r = probekit::NewRunner({});
  InstantParser parser(*r.Files);
  std::vector<std::string> names;
  if (probekit::Error err = r.List(names)) {
    state.SkipWithError(err.text().c_str());
    return;
  }
  int64_t failed = 0;
  for (auto _ : state) {
    for (const std::string& name : names) {
      probekit::Test t;
      t.Path = name;
      t.Timeout = std::chrono::seconds(1);
      failed += t.Run(parser, *r.Files).Failed();
    }
  }
  state.counters["failed"] = static_cast<double>(failed) / static_cast<double>(state.iterations());
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * names.size()));
}
BENCHMARK(BM_JudgeCorpus)->Unit(benchmark::kMillisecond);

// The whole Runner::Run with the instant program: judging plus the tasks,
// the semaphore and the lock.
void BM_RunnerRun(benchmark::State& state) {
  probekit::Runner r = probekit::NewRunner({});
  auto parser = std::make_shared<InstantParser>(*r.Files);
  r.Decoder = parser;
  r.Encoder = parser;
  r.Parallel = state.range(0);
  size_t tests = 0;
  for (auto _ : state) {
    probekit::Tests out;
    if (probekit::Error err = r.Run(out)) {
      state.SkipWithError(err.text().c_str());
      return;
    }
    tests = out.List.size();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * tests));
}
BENCHMARK(BM_RunnerRun)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// One start of a real program through the process runner, for comparison
// with what a bare posix_spawn costs (the floor).
void BM_CommandParserRun(benchmark::State& state) {
  probekit::CommandParser parser({TRIVIAL_DECODER});
  const std::string input = "key = \"value\"\n";
  for (auto _ : state) {
    auto r = parser.Run(probekit::Clock::now() + std::chrono::seconds(5), input);
    if (r.err || r.output != "{}\n") {
      state.SkipWithError(r.err ? r.err.text().c_str() : "unexpected output");
      return;
    }
  }
}
BENCHMARK(BM_CommandParserRun)->Unit(benchmark::kMicrosecond)->UseRealTime();

// A worker's answer line read by our reader, which decodes the texts as
// they come, against the JSON library that read it before (which refuses
// lone surrogates and needs the whole line). Two lines: the large
// document's description on "stdout", and 1 MiB of control characters on
// "stderr", six bytes each escaped.
const std::string& answerLine(int64_t which) {
  static const std::string description = [] {
    nlohmann::json a = {{"id", 1}, {"exit", 0}, {"stdout", largeDescription().dump()}};
    return a.dump() + "\n";
  }();
  static const std::string controls = [] {
    nlohmann::json a = {{"id", 1}, {"exit", 1}, {"stderr", std::string(size_t{1} << 20, '\x01')}};
    return a.dump() + "\n";
  }();
  return which == 0 ? description : controls;
}

void BM_AnswerReader(benchmark::State& state) {
  const std::string& line = answerLine(state.range(0));
  for (auto _ : state) {
    probekit::AnswerReader a(size_t{16} << 20);
    a.feed(line);
    if (!a.complete()) {
      state.SkipWithError(a.bad().text().c_str());
      return;
    }
    benchmark::DoNotOptimize(a.outText.size() + a.errText.size());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * line.size()));
}
BENCHMARK(BM_AnswerReader)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_AnswerLibrary(benchmark::State& state) {
  const std::string& line = answerLine(state.range(0));
  const std::string_view text(line.data(), line.size() - 1);
  for (auto _ : state) {
    nlohmann::json a = nlohmann::json::parse(text);
    std::string out = a.value("stdout", ""), err = a.value("stderr", "");
    benchmark::DoNotOptimize(out.size() + err.size());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * line.size()));
}
BENCHMARK(BM_AnswerLibrary)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
