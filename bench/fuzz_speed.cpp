// Documents a second of the fuzz command's search, side by side in one run:
// with the reference decoder as a worker, with the tomllib example as a
// worker, and the limit, tomllib parsing the same documents in one Python
// process (alone, and with the example's description and JSON as well). See
// bench/README.md.
//
//   bench_fuzz_speed -decoder=P -example=FILE [-python=python3] [-count=20000]
//                    [-rounds=5] [-parallel=1] [-seed=1]
//
// For bench/fuzz_rate.py, two single steps:
//
//   bench_fuzz_speed -write=FILE [-count=N] [-seed=S]
//       writes the documents of the search, one a line in hexadecimal
//   bench_fuzz_speed -search='WORKER COMMAND' [-count=N] [-seed=S] [-parallel=P]
//       one search with that worker; prints documents a second and the
//       search's own CPU time per document in microseconds
//
// The search runs in this process through the fuzz command's engine, with
// reductions switched off (findings only counted), so that what is measured
// is the cost of a document and not of the findings of one library. Rounds
// interleave the four measurements; each ratio is taken within a round
// before its median is taken.

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "probekit/process/memory_budget.h"
#include "probekit/process/worker_parser.h"
#include "probekit/search/search.h"

namespace {

using probekit::search::SearchResult;
using probekit::search::SearchSettings;

struct Options {
  std::string decoder, example, python = "python3", write, worker;
  uint64_t count = 20000, seed = 1;
  int rounds = 5;
  int64_t parallel = 1;
};

[[noreturn]] void die(const std::string& text) {
  std::fprintf(stderr, "bench_fuzz_speed: %s\n", text.c_str());
  std::exit(2);
}

Options parseArgs(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; i++) {
    const std::string a = argv[i];
    const size_t eq = a.find('=');
    const std::string flag = a.substr(0, eq + 1), value = a.substr(eq + 1);
    if (flag == "-decoder=") {
      o.decoder = value;
    } else if (flag == "-example=") {
      o.example = value;
    } else if (flag == "-write=") {
      o.write = value;
    } else if (flag == "-search=") {
      o.worker = value;
    } else if (flag == "-python=") {
      o.python = value;
    } else if (flag == "-count=") {
      o.count = std::strtoull(value.c_str(), nullptr, 10);
    } else if (flag == "-seed=") {
      o.seed = std::strtoull(value.c_str(), nullptr, 10);
    } else if (flag == "-rounds=") {
      o.rounds = std::atoi(value.c_str());
    } else if (flag == "-parallel=") {
      o.parallel = std::atoll(value.c_str());
    } else {
      die("unknown argument " + a);
    }
  }
  if ((o.decoder.empty() || o.example.empty()) && o.write.empty() && o.worker.empty())
    die("-decoder=... and -example=... are required");
  if (o.count == 0 || o.rounds < 1 || o.parallel < 1) die("nothing to measure");
  return o;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// CPU time of this process so far (all its threads, user and system), in
// microseconds; the programs it starts are not in it.
double ownCpuMicros() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e6 + u.ru_utime.tv_usec + u.ru_stime.tv_usec;
}

// Documents a second of a search with this decoder as a worker; cpu gets
// the search's own CPU time per document in microseconds.
double search(const Options& o, std::vector<std::string> cmd, uint64_t& findings, double& cpu) {
  SearchSettings s;
  s.decoder = std::make_shared<probekit::WorkerParser>(std::move(cmd), "1.0.0",
                                                       probekit::OutputLimit(o.parallel));
  s.seed = o.seed;
  s.count = o.count;
  s.parallel = o.parallel;
  s.corpus = probekit::search::CorpusDocuments("1.0.0");
  // Every signature reduced in no steps: its first document is the finding.
  s.reductionsPerSignature = SIZE_MAX;
  s.maxTrials = 0;
  SearchResult r;
  const double before = ownCpuMicros();
  if (probekit::Error err = probekit::search::Search(s, r)) die(err.text());
  cpu = (ownCpuMicros() - before) / static_cast<double>(o.count);
  if (r.documents != o.count) die("the search stopped early");
  findings = r.findings.size();
  return static_cast<double>(r.documents) / std::chrono::duration<double>(r.elapsed).count();
}

void writeDocumentsTo(const Options& o, const std::string& path) {
  std::ofstream out(path, std::ios::binary);
  const std::vector<std::string> corpus = probekit::search::CorpusDocuments("1.0.0");
  for (uint64_t i = 0; i < o.count; ++i) {
    static const char kHex[] = "0123456789abcdef";
    for (unsigned char c : probekit::search::MakeDocument(o.seed, i, {}, corpus))
      out << kHex[c >> 4] << kHex[c & 15];
    out << '\n';
  }
}

// The documents of the search, one a line in hexadecimal, for Python.
std::string writeDocuments(const Options& o) {
  char path[] = "/tmp/bench-fuzz-documents-XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) die("cannot make a temporary file");
  close(fd);
  writeDocumentsTo(o, path);
  return path;
}

// A word for sh, in single quotes.
std::string shellWord(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Documents a second of tomllib in one Python process: parsing alone, and
// the example's whole answer (parse, description, JSON).
void inProcess(const Options& o, const std::string& documents, double& parse, double& answer) {
  static const char kScript[] =
      "import importlib.util, sys, time, tomllib\n"
      "spec = importlib.util.spec_from_file_location('example', sys.argv[2])\n"
      "example = importlib.util.module_from_spec(spec)\n"
      "spec.loader.exec_module(example)\n"
      "docs = [bytes.fromhex(l.strip()) for l in open(sys.argv[1])]\n"
      "t = time.perf_counter()\n"
      "for d in docs:\n"
      "    try:\n"
      "        tomllib.loads(d.decode('utf-8'))\n"
      "    except (UnicodeDecodeError, tomllib.TOMLDecodeError):\n"
      "        pass\n"
      "p = time.perf_counter() - t\n"
      "t = time.perf_counter()\n"
      "for d in docs:\n"
      "    example.decode(d)\n"
      "print(len(docs) / p, len(docs) / (time.perf_counter() - t))\n";
  const std::string script = documents + ".py";
  std::ofstream(script) << kScript;
  FILE* p = popen((shellWord(o.python) + " -I " + shellWord(script) + " " + shellWord(documents) +
                   " " + shellWord(o.example))
                      .c_str(),
                  "r");
  if (!p || std::fscanf(p, "%lf %lf", &parse, &answer) != 2) die("the in-process run failed");
  pclose(p);
  unlink(script.c_str());
}

}  // namespace

// The words of a command line, split at blanks (the bench's commands have
// no quoted blanks).
std::vector<std::string> words(const std::string& line) {
  std::vector<std::string> out;
  size_t at = 0;
  while ((at = line.find_first_not_of(' ', at)) != std::string::npos) {
    const size_t end = line.find(' ', at);
    out.push_back(line.substr(at, end - at));
    at = end;
  }
  return out;
}

int main(int argc, char** argv) {
  const Options o = parseArgs(argc, argv);
  if (!o.write.empty()) {
    writeDocumentsTo(o, o.write);
    return 0;
  }
  if (!o.worker.empty()) {
    uint64_t findings = 0;
    double cpu = 0;
    const double rate = search(o, words(o.worker), findings, cpu);
    std::printf("%.1f %.2f %llu\n", rate, cpu, static_cast<unsigned long long>(findings));
    return 0;
  }
  const std::string documents = writeDocuments(o);
  std::vector<double> ref, worker, parse, answer, ratioParse, ratioAnswer, ratioRef, refCpu,
      workerCpu;
  uint64_t tomllibFindings = 0, refFindings = 0;
  for (int round = 0; round < o.rounds; ++round) {
    double cpu = 0;
    ref.push_back(search(o, {o.decoder, "-worker"}, refFindings, cpu));
    refCpu.push_back(cpu);
    worker.push_back(search(o, {o.python, "-I", o.example, "--worker"}, tomllibFindings, cpu));
    workerCpu.push_back(cpu);
    double p = 0, a = 0;
    inProcess(o, documents, p, a);
    parse.push_back(p);
    answer.push_back(a);
    ratioParse.push_back(p / worker.back());
    ratioAnswer.push_back(a / worker.back());
    ratioRef.push_back(ref.back() / worker.back());
    std::fprintf(stderr,
                 "round %d: reference %.0f/s, tomllib worker %.0f/s, in-process %.0f/s "
                 "(parse) %.0f/s (answer)\n",
                 round + 1, ref.back(), worker.back(), p, a);
  }
  unlink(documents.c_str());
  std::printf(
      "| %llu documents, seed %llu, -parallel %lld, %d rounds | documents a second (median) |\n"
      "|---|---:|\n",
      static_cast<unsigned long long>(o.count), static_cast<unsigned long long>(o.seed),
      static_cast<long long>(o.parallel), o.rounds);
  std::printf("| fuzz, reference decoder as a worker | %.0f |\n", median(ref));
  std::printf("| fuzz, tomllib example as a worker | %.0f |\n", median(worker));
  std::printf("| tomllib in-process, parsing only (the limit) | %.0f |\n", median(parse));
  std::printf("| tomllib in-process, the example's whole answer | %.0f |\n\n", median(answer));
  std::printf(
      "specprobe's own CPU time per document (generating, judging, the worker's pipes): "
      "%.1f µs with the reference decoder, %.1f µs with tomllib.\n\n",
      median(refCpu), median(workerCpu));
  std::printf(
      "Median ratios per round: in-process parsing / worker %.2fx, in-process answer / "
      "worker %.2fx, reference worker / tomllib worker %.2fx. Findings counted (not "
      "reduced): %llu with tomllib, %llu with the reference decoder.\n",
      median(ratioParse), median(ratioAnswer), median(ratioRef),
      static_cast<unsigned long long>(tomllibFindings),
      static_cast<unsigned long long>(refFindings));
  return 0;
}
