#!/usr/bin/env python3
"""The fuzz command's rate against the library's own, side by side.

    python3 bench/fuzz_rate.py [ROUNDS] [COUNT] [PARALLEL]

Builds what it needs (a Release build in build-bench/ with the benchmarks,
or the build directory BUILD_DIR names, as it was configured,
the toml++ worker of bench/tomlpp_worker.cpp against Debian's
libtomlplusplus-dev, smol-toml from npm into build-bench/bench/npm-smol-toml-VERSION at a
pinned version), writes the search's documents once (COUNT of them, seed 1),
then for each round and each library measures one after the other:

- in-process: the library parsing those documents in a loop in its own
  language, documents a second (the limit of any tester);
- fuzz: the fuzz command's search (bench_fuzz_speed -search, the engine of
  `specprobe fuzz` with findings counted and not reduced) over the same seed
  and count with the library as a worker: documents a second, and
  specprobe's own CPU time per document.

It prints the medians and the median of the per-round ratios fuzz /
in-process. See bench/README.md.
"""
import os
import shutil
import statistics
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.join(ROOT, os.environ.get("BUILD_DIR", "build-bench"))
BENCH = os.path.join(BUILD, "bench")
SMOL_TOML = "smol-toml@1.9.1"

IN_PROCESS_PYTHON = """
import sys, time, tomllib
docs = [bytes.fromhex(l.strip()) for l in open(sys.argv[1])]
t = time.perf_counter()
for d in docs:
    try:
        tomllib.loads(d.decode('utf-8'))
    except (UnicodeDecodeError, tomllib.TOMLDecodeError):
        pass
print(len(docs) / (time.perf_counter() - t))
"""


def run(cmd, **kw):
    return subprocess.run(cmd, check=True, text=True, **kw)


def build():
    # A build directory configured before (with -DSPECPROBE_BENCH=ON) is
    # used as it is.
    if not os.path.exists(os.path.join(BUILD, "CMakeCache.txt")):
        run(["cmake", "-S", ROOT, "-B", BUILD, "-DCMAKE_BUILD_TYPE=Release",
             "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG", "-DSPECPROBE_BENCH=ON"],
            stdout=subprocess.DEVNULL)
    run(["cmake", "--build", BUILD, "-j2", "--target", "specprobe-toml-decoder",
         "bench_fuzz_speed"], stdout=subprocess.DEVNULL)
    if subprocess.run(["dpkg-query", "-W", "libtomlplusplus-dev"],
                      capture_output=True).returncode != 0:
        run(["apt-get", "install", "-y", "-q", "libtomlplusplus-dev"], stdout=subprocess.DEVNULL)
    flags = run(["pkg-config", "--cflags", "--libs", "tomlplusplus"],
                capture_output=True).stdout.split()
    run(["g++", "-std=c++20", "-O2", os.path.join(ROOT, "bench", "tomlpp_worker.cpp"), *flags,
         "-o", os.path.join(BENCH, "bench_tomlpp_worker")])
    npm = os.path.join(BENCH, "npm-" + SMOL_TOML.replace("@", "-"))
    if not os.path.exists(os.path.join(npm, "node_modules", "smol-toml")):
        os.makedirs(npm, exist_ok=True)
        run(["npm", "install", "--prefix", npm, "--no-audit", "--no-fund", SMOL_TOML],
            stdout=subprocess.DEVNULL)
    return os.path.join(npm, "node_modules", "smol-toml", "dist", "index.js")


def numbers(cmd):
    return [float(x) for x in run(cmd, capture_output=True).stdout.split()]


def main():
    rounds = int(sys.argv[1]) if len(sys.argv) > 1 else 5
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 20000
    parallel = int(sys.argv[3]) if len(sys.argv) > 3 else 1
    smol = build()
    fuzz = os.path.join(BENCH, "bench_fuzz_speed")
    docs = os.path.join(BENCH, "fuzz-documents.hex")
    run([fuzz, f"-write={docs}", f"-count={count}", "-seed=1"])
    script = os.path.join(BENCH, "fuzz-in-process.py")
    with open(script, "w") as f:
        f.write(IN_PROCESS_PYTHON)
    python = shutil.which("python3")
    node = shutil.which("node")
    tomlpp = os.path.join(BENCH, "bench_tomlpp_worker")
    worker_js = os.path.join(ROOT, "bench", "smol_toml_worker.mjs")
    libraries = [
        ("tomllib", f"{python} -I {ROOT}/examples/tomllib_decoder.py --worker",
         [python, "-I", script, docs]),
        ("smol-toml", f"{node} {worker_js} {smol} --worker", [node, worker_js, smol, "--bench", docs]),
        ("toml++", f"{tomlpp} --worker", [tomlpp, "--bench", docs]),
        ("reference decoder", f"{os.path.join(BUILD, 'specprobe-toml-decoder')} -worker", None),
    ]
    figures = {name: {"in": [], "fuzz": [], "cpu": [], "ratio": []} for name, _, _ in libraries}
    for r in range(rounds):
        for name, worker, in_process in libraries:
            f = figures[name]
            if in_process:
                f["in"].append(numbers(in_process)[0])
            rate, cpu, _ = numbers([fuzz, f"-search={worker}", f"-count={count}", "-seed=1",
                                    f"-parallel={parallel}"])
            f["fuzz"].append(rate)
            f["cpu"].append(cpu)
            if in_process:
                f["ratio"].append(rate / f["in"][-1])
            print(f"round {r + 1} {name}: in-process {f['in'][-1] if in_process else '-'}/s, "
                  f"fuzz {rate:.0f}/s, own CPU {cpu:.1f} us a document", file=sys.stderr)
    print(f"| {count} documents, seed 1, -parallel {parallel}, {rounds} rounds | in-process, "
          "documents a second | fuzz, documents a second | fuzz / in-process | specprobe's own "
          "CPU a document |")
    print("|---|---:|---:|---:|---:|")
    for name, _, in_process in libraries:
        f = figures[name]
        med = statistics.median
        print(f"| {name} | {med(f['in']):.0f} | " if in_process else f"| {name} | - | ", end="")
        print(f"{med(f['fuzz']):.0f} | ", end="")
        print(f"{100 * med(f['ratio']):.0f} % | " if in_process else "- | ", end="")
        print(f"{med(f['cpu']):.1f} µs |")


if __name__ == "__main__":
    main()
