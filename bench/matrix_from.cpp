// Benchmarks of matrix -from: reading the JSON reports of whole-corpus runs
// made with -v, and writing the page of ten implementations from them.
// Linked into bench_micro.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cmd/specprobe/matrix/matrix.h"
#include "cmd/specprobe/reports/read_json_report.h"
#include "cmd/specprobe/reports/reports.h"
#include "probekit/corpus/version_files.h"
#include "probekit/process/parser.h"

namespace {

constexpr int kReports = 10;

class Named : public probekit::Parser {
 public:
  explicit Named(std::string name) : name_(std::move(name)) {}
  std::vector<std::string> Cmd() const override { return {name_, "--decode"}; }
  probekit::RunResult Run(probekit::Deadline, std::string_view) const override { return {}; }

 private:
  std::string name_;
};

// Ten reports of every test of TOML 1.0.0 with -v, in a scratch directory,
// as ten implementations would write them: each answers every test as the
// corpus expects and fails a tenth of them in its own way, with a failure
// text and its output, as real reports hold them.
struct Reports {
  probekit::Runner runner;
  std::string corpus;
  std::string dir;
  std::vector<std::string> paths;
  size_t bytes = 0;

  Reports() {
    runner = probekit::NewRunner(probekit::Runner());
    probekit::CorpusIdentity(runner, corpus);
    std::string tmpl = (std::filesystem::temp_directory_path() / "specprobe-bench-XXXXXX").string();
    dir = mkdtemp(tmpl.data());
    std::vector<std::string> names;
    runner.List(names);
    for (int i = 0; i < kReports; ++i) {
      probekit::Runner r = runner;
      r.Decoder = std::make_shared<Named>("impl-" + std::to_string(i));
      r.Encoder = std::make_shared<Named>("impl-" + std::to_string(i) + "-enc");
      probekit::Tests tests;
      for (size_t n = 0; n < names.size(); ++n) {
        probekit::Test t;
        t.Path = names[n];
        t.Input = t.ReadInput(*r.Files).text;
        t.PID = 1000 + static_cast<int64_t>(n);
        const bool fails = (n + static_cast<size_t>(i)) % 10 == 0;
        if (t.Invalid()) {
          t.Output = fails ? "{}\n" : "line 1: expected a value\nExit 1\n";
          t.OutputFromStderr = !fails;
          if (fails) t.Failure = "Expected an error, but no error was reported.";
        } else {
          t.Want = t.ReadWant(*r.Files).text;
          t.Output = t.Want;
          if (fails) t.Failure = "Values for key \"a\" don't match:\n  Expected: 1\n  Yours: 2";
        }
        int64_t* tally[2][3] = {{&tests.PassedValid, &tests.PassedEncoder, &tests.PassedInvalid},
                                {&tests.FailedValid, &tests.FailedEncoder, &tests.FailedInvalid}};
        ++*tally[fails][static_cast<size_t>(t.Type())];
        tests.List.push_back(std::move(t));
      }
      paths.push_back(dir + "/impl-" + std::to_string(i) + ".json");
      std::string text = specprobe::formatJSON(r, tests, 1, {"specprobe", "test", "-json", "-v"});
      bytes += text.size();
      std::ofstream(paths.back()) << text;
    }
  }
  ~Reports() { std::filesystem::remove_all(dir); }
};

void check(const probekit::Error& err) {
  if (!err) return;
  std::fprintf(stderr, "%s\n", err.text().c_str());
  std::abort();
}

const Reports& reports() {
  static const Reports r;
  return r;
}

// One whole-corpus report read and checked against the corpus.
void BM_ReadReport(benchmark::State& state) {
  const Reports& r = reports();
  for (auto _ : state) {
    specprobe::MatrixImpl impl;
    impl.name = "impl";
    impl.report = r.paths[0];
    specprobe::ReportedResults out;
    check(specprobe::resultsFromReport(r.runner, r.corpus, impl, out));
    benchmark::DoNotOptimize(out);
  }
  state.counters["report MiB"] = static_cast<double>(r.bytes) / kReports / (1 << 20);
}
BENCHMARK(BM_ReadReport)->Unit(benchmark::kMillisecond);

// What matrix -from of ten reports does besides parsing its flags: read and
// check the reports, build the grid, write the page.
void BM_PageOfTenReports(benchmark::State& state) {
  const Reports& r = reports();
  size_t page = 0;
  for (auto _ : state) {
    specprobe::Matrix m;
    m.toml = r.runner.Version;
    m.impls.resize(kReports);
    m.results.resize(kReports);
    m.leftOut.resize(kReports);
    for (int i = 0; i < kReports; ++i) {
      m.impls[i].name = "impl-" + std::to_string(i);
      m.impls[i].report = r.paths[i];
      specprobe::ReportedResults out;
      check(specprobe::resultsFromReport(r.runner, r.corpus, m.impls[i], out));
      m.results[i] = std::move(out.tests);
      m.leftOut[i] = std::move(out.leftOut);
    }
    specprobe::buildMatrix(m, *r.runner.Files);
    std::string html = specprobe::formatMatrixHTML(m, {"specprobe", "matrix"});
    page = html.size();
    benchmark::DoNotOptimize(html);
  }
  state.counters["reports MiB"] = static_cast<double>(r.bytes) / (1 << 20);
  state.counters["page MiB"] = static_cast<double>(page) / (1 << 20);
}
BENCHMARK(BM_PageOfTenReports)->Unit(benchmark::kMillisecond);

}  // namespace
