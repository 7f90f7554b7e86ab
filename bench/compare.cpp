// Measures a full `specprobe test` run against the floor on the same tests
// with the same parallelism, for the reference decoder and encoder and for a
// program that answers at once, and prints medians and ratios as Markdown
// tables. See bench/README.md.
//
//   bench_compare -specprobe=P -decoder=P -encoder=P -trivial=P -floor=P
//                 -corpus=DIR -list=FILE [-runs=5] [-parallel=1,2]
//                 [-startup-runs=30]
//
// The configurations are interleaved run by run, so that a machine that slows
// down for a while hurts all of them alike, and each ratio is taken between
// the two runs of the same round before its median is taken.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "bench/measure.h"

namespace {

// Defaults hold until a flag replaces them; a -parallel= flag drops the default list {1, 2}
// entirely.
struct Options {
  std::string specprobe, decoder, encoder, trivial, floor, corpus, list;
  int runs = 5;
  int startupRuns = 30;
  std::vector<int> parallel{1, 2};
};

[[noreturn]] void die(const std::string& text) {
  std::fprintf(stderr, "bench_compare: %s\n", text.c_str());
  std::exit(2);
}

Options parseArgs(int argc, char** argv) {
  Options o;
  std::map<std::string_view, std::string*> texts{{"-specprobe=", &o.specprobe},
                                                 {"-decoder=", &o.decoder},
                                                 {"-encoder=", &o.encoder},
                                                 {"-trivial=", &o.trivial},
                                                 {"-floor=", &o.floor},
                                                 {"-corpus=", &o.corpus},
                                                 {"-list=", &o.list}};
  for (int i = 1; i < argc; i++) {
    std::string_view a = argv[i];
    size_t eq = a.find('=');
    if (eq == std::string_view::npos) die(std::string("unknown argument ") + argv[i]);
    std::string_view flag = a.substr(0, eq + 1);
    std::string value(a.substr(eq + 1));
    if (auto it = texts.find(flag); it != texts.end()) {
      *it->second = value;
    } else if (flag == "-runs=") {
      o.runs = std::atoi(value.c_str());
    } else if (flag == "-startup-runs=") {
      o.startupRuns = std::atoi(value.c_str());
    } else if (flag == "-parallel=") {
      o.parallel.clear();
      std::istringstream in(value);
      for (std::string n; std::getline(in, n, ',');)
        if (int p = std::atoi(n.c_str());
            p > 0 && std::find(o.parallel.begin(), o.parallel.end(), p) == o.parallel.end())
          o.parallel.push_back(p);
    } else {
      die(std::string("unknown argument ") + argv[i]);
    }
  }
  // The map iterates in key order, so when several flags are missing the alphabetically first one
  // is reported.
  for (auto& [flag, text] : texts)
    if (text->empty()) die(std::string(flag) + "... is required");
  if (o.runs < 1 || o.startupRuns < 1 || o.parallel.empty()) die("nothing to measure");
  return o;
}

// Programs started by one full run: valid tests twice (decoder and encoder)
// and invalid tests once.
int countRuns(const std::string& listFile) {
  std::ifstream in(listFile);
  if (!in) die("cannot read " + listFile);
  int runs = 0;
  for (std::string line; std::getline(in, line);) {
    // Only lines ending in .toml count; a valid/ line counts 2 and any other counts 1, so
    // valid/a.json, valid/a.toml and invalid/b.toml give 3.
    if (line.size() < 5 || line.compare(line.size() - 5, 5, ".toml") != 0) continue;
    runs += line.rfind("valid/", 0) == 0 ? 2 : 1;
  }
  return runs;
}

// Takes its vector by value so sorting leaves the caller's data alone; an even count averages the
// two middle values, so {3, 1, 4, 2} gives 2.5, and empty gives 0.
double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Each configuration collects one sample per round, so the i-th samples of different
// configurations come from the same round, which pairedRatio relies on.
struct Config {
  std::string label;
  std::vector<std::string> argv;
  bool isFloor = false;
  std::vector<bench::Sample> samples;

  template <typename F>
  double med(F field) const {
    std::vector<double> v;
    for (const auto& s : samples) v.push_back(field(s));
    return median(v);
  }
};

bench::Sample checked(const Config& c) {
  bench::Sample s = bench::measure(c.argv);
  // specprobe ends with 1 when a test failed, which the trivial program makes
  // every test do; anything else is a broken set-up.
  bool ok = c.isFloor ? s.exitCode == 0 : (s.exitCode == 0 || s.exitCode == 1);
  if (!ok) {
    std::string cmd;
    for (const auto& a : c.argv) cmd += a + " ";
    die(c.label + " failed (exit " + std::to_string(s.exitCode) + "): " + cmd + "\n" +
        s.stderrText);
  }
  return s;
}

std::string fmt(const char* format, double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, format, v);
  return buf;
}

void startup(const Options& o) {
  std::printf("## Start-up (median of %d runs)\n\n", o.startupRuns);
  std::printf("| command | wall ms | own CPU ms | peak RSS MiB |\n|---|---:|---:|---:|\n");
  // The trivial program first: what starting any program costs here.
  const std::vector<std::vector<std::string>> commands{{o.trivial},
                                                       {o.specprobe, "version"},
                                                       {o.specprobe, "list"},
                                                       {o.specprobe, "list", "-toml=1.1.0"}};
  for (const auto& argv : commands) {
    // Start-up commands are checked like specprobe, so exit 0 or 1 is accepted, and the samples of
    // one command are taken back to back rather than interleaved.
    Config c{argv[0], argv, false, {}};
    for (int i = 0; i < o.startupRuns; i++) c.samples.push_back(checked(c));
    std::string label = argv.size() == 1 ? "trivial program" : "specprobe";
    for (size_t i = 1; i < argv.size(); i++) label += " " + argv[i];
    std::printf("| `%s` | %.2f | %.2f | %.1f |\n", label.c_str(),
                c.med([](const bench::Sample& s) { return s.wallMs; }),
                c.med([](const bench::Sample& s) { return s.selfCpuMs; }),
                c.med([](const bench::Sample& s) { return s.maxRssKiB / 1024.0; }));
  }
  std::printf("\n");
}

// Median over the rounds of fa(a) / fb(b), each ratio within one round.
template <typename FA, typename FB>
double pairedRatio(const Config& a, const Config& b, FA fa, FB fb) {
  std::vector<double> r;
  // Indexes b by a's sample count, so b must hold at least as many samples; a zero denominator
  // gives a ratio of 0 rather than a division.
  for (size_t i = 0; i < a.samples.size(); i++) {
    double d = fb(b.samples[i]);
    r.push_back(d > 0 ? fa(a.samples[i]) / d : 0);
  }
  return median(r);
}

void fullRuns(const Options& o, int parallel, int tests) {
  const std::string p = "-parallel=" + std::to_string(parallel);
  auto floorArgs = [&](const std::string& prog) {
    return std::vector<std::string>{
        o.floor,           p, "-corpus=" + o.corpus, "-list=" + o.list, "-decoder=" + prog,
        "-encoder=" + prog};
  };
  auto floorRef = floorArgs(o.decoder);
  floorRef.back() = "-encoder=" + o.encoder;
  // The order is relied on below: indices 0 and 1 are the reference pair, 2 and 3 the trivial
  // pair, floor first in each.
  std::vector<Config> configs{
      {"floor, reference", floorRef, true, {}},
      {"specprobe, reference",
       {o.specprobe, "test", p, "-decoder=" + o.decoder, "-encoder=" + o.encoder},
       false,
       {}},
      {"floor, trivial", floorArgs(o.trivial), true, {}},
      {"specprobe, trivial",
       {o.specprobe, "test", p, "-decoder=" + o.trivial, "-encoder=" + o.trivial},
       false,
       {}},
  };
  for (int r = 0; r < o.runs; r++) {
    std::fprintf(stderr, "parallel %d, round %d/%d\n", parallel, r + 1, o.runs);
    // One sample of each configuration per round, in turn, so a slow spell of the machine touches
    // all four alike.
    for (Config& c : configs) c.samples.push_back(checked(c));
  }

  auto wall = [](const bench::Sample& s) { return s.wallMs; };
  auto self = [](const bench::Sample& s) { return s.selfCpuMs; };
  auto children = [](const bench::Sample& s) { return s.childrenCpuMs; };
  std::printf("## -parallel %d (%d programs per run, median of %d runs)\n\n", parallel, tests,
              o.runs);
  std::printf(
      "| launcher, programs | wall ms | own CPU ms | own CPU µs per program | children CPU ms "
      "| own / children CPU | peak RSS MiB (sampled) | ru_maxrss MiB |\n"
      "|---|---:|---:|---:|---:|---:|---:|---:|\n");
  for (const Config& c : configs) {
    // Per-program CPU is the median own CPU in ms times 1000 over the program count: 50 ms over
    // 2000 programs prints 25 µs; the own / children column is a per-round ratio, not a ratio of
    // medians.
    std::printf("| %s | %.0f | %.0f | %.0f | %.0f | %.1f%% | %.1f | %.1f |\n", c.label.c_str(),
                c.med(wall), c.med(self), c.med(self) * 1000 / tests, c.med(children),
                100 * pairedRatio(c, c, self, children),
                c.med([](const bench::Sample& s) { return s.hwmKiB / 1024.0; }),
                c.med([](const bench::Sample& s) { return s.maxRssKiB / 1024.0; }));
  }
  // The specprobe wall time over the floor's from the same round, with its median taken over the
  // rounds.
  double refRatio = pairedRatio(configs[1], configs[0], wall, wall);
  double trivRatio = pairedRatio(configs[3], configs[2], wall, wall);
  auto extraCpuUs = [&](const Config& spec, const Config& floor) {
    // A difference of medians, not a paired one: 80 ms against 50 ms over 1500 programs gives 20
    // µs.
    return (spec.med(self) - floor.med(self)) * 1000 / tests;
  };
  std::printf(
      "\nWall time specprobe / floor: **%sx** with the reference programs, **%sx** with the "
      "trivial program.\n",
      fmt("%.3f", refRatio).c_str(), fmt("%.3f", trivRatio).c_str());
  std::printf(
      "Own CPU beyond the floor's: %s µs per program with the reference programs, %s µs with "
      "the trivial program.\n\n",
      fmt("%.0f", extraCpuUs(configs[1], configs[0])).c_str(),
      fmt("%.0f", extraCpuUs(configs[3], configs[2])).c_str());
}

}  // namespace

int main(int argc, char** argv) {
  Options o = parseArgs(argc, argv);
  // Counted once from the list file and used as the per-run program count for every parallelism.
  int tests = countRuns(o.list);
  startup(o);
  for (int p : o.parallel) fullRuns(o, p, tests);
  return 0;
}
