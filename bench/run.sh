#!/usr/bin/env bash
# Builds the benchmarks in Release and measures a full run of specprobe
# against the floor, then runs the micro-benchmarks. See bench/README.md.
#
#   bash bench/run.sh                 # 5 runs at -parallel 1, 2 and nproc
#   RUNS=9 PARALLEL=1,2 MICRO=0 bash bench/run.sh
#
# Environment: BUILD_DIR (default build-bench), RUNS (rounds per
# configuration, default 5), PARALLEL (comma-separated, default 1,2,nproc),
# STARTUP_RUNS (default 30), MICRO (0 skips the micro-benchmarks), FUZZ (0
# skips the speed of the fuzz command's search), NICE
# (a niceness for the measured runs: on a machine busy with other work,
# NICE=-10 as root keeps that work from distorting the wall times).
# The tables also go to $BUILD_DIR/bench/results.md.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
BUILD_DIR=${BUILD_DIR:-build-bench}
B=$ROOT/$BUILD_DIR
NPROC=$(nproc 2>/dev/null || echo 2)
RUNS=${RUNS:-5}
PARALLEL=${PARALLEL:-1,2,$NPROC}
STARTUP_RUNS=${STARTUP_RUNS:-30}
MICRO=${MICRO:-1}
FUZZ=${FUZZ:-1}
NICE=${NICE:-0}

# The micro-benchmarks need Google Benchmark; the rest needs only the build's
# own dependencies (tools/install-deps.sh).
if ! dpkg-query -W -f='${Status}' libbenchmark-dev 2>/dev/null | grep -q "install ok installed"; then
  sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  "${sudo[@]}" apt-get install -y -q --no-install-recommends libbenchmark-dev >/dev/null ||
    { "${sudo[@]}" apt-get update -q && "${sudo[@]}" apt-get install -y -q libbenchmark-dev; }
fi

# -O2 rather than CMake's -O3: GCC 12 warns falsely (-Wrestrict) on some
# std::string code at -O3, which -Werror turns into a failed build.
cmake -S . -B "$B" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
  -DSPECPROBE_BENCH=ON >/dev/null
cmake --build "$B" -j"$NPROC" --target specprobe specprobe-toml-decoder specprobe-toml-encoder \
  bench_floor bench_trivial_decoder bench_compare bench_micro bench_fuzz_speed

# The floor runs what `specprobe test` runs: the tests of TOML 1.0.0.
LIST=$B/bench/files-toml-1.0.0
"$B/specprobe" list >"$LIST"

{
  echo "# specprobe benchmark, $(date -u +%Y-%m-%dT%H:%MZ)"
  echo
  echo "$(nproc) processors available, load average $(cut -d' ' -f1-3 /proc/loadavg) at the start,"
  echo "niceness $NICE, $RUNS runs per configuration;"
  echo "$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ //'), Linux $(uname -r)."
  echo
  nice -n "$NICE" "$B/bench/bench_compare" -specprobe="$B/specprobe" -decoder="$B/specprobe-toml-decoder" \
    -encoder="$B/specprobe-toml-encoder" -trivial="$B/bench/bench_trivial_decoder" \
    -floor="$B/bench/bench_floor" -corpus="$ROOT/tests" -list="$LIST" -runs="$RUNS" \
    -parallel="$PARALLEL" -startup-runs="$STARTUP_RUNS"
} | tee "$B/bench/results.md"

if [ "$MICRO" != 0 ]; then
  nice -n "$NICE" "$B/bench/bench_micro" | tee -a "$B/bench/results.md"
fi

# The fuzz command's search against the tomllib example, at each -parallel.
if [ "$FUZZ" != 0 ]; then
  IFS=, read -ra slots <<<"$PARALLEL"
  for p in "${slots[@]}"; do
    nice -n "$NICE" "$B/bench/bench_fuzz_speed" -decoder="$B/specprobe-toml-decoder" \
      -example="$ROOT/examples/tomllib_decoder.py" -python="$(command -v python3)" \
      -rounds="$RUNS" -parallel="$p" | tee -a "$B/bench/results.md"
  done
fi
