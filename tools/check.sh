#!/usr/bin/env bash
# The project's test command: installs what is missing (Debian 12), builds
# specprobe statically, runs the unit and end-to-end tests and the corpus
# check, checks the static executables, the man page, the Debian package, the
# Python wheel and the npm package, then builds and runs the unit tests again
# under the address and undefined-behaviour sanitizers.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
jobs=$(nproc 2>/dev/null || echo 2)
# How long each step took, so that a slow CI shows where its time goes.
step() { echo "check: $1 after ${SECONDS}s" >&2; }

# The main build is the static one that users can install: the tests run
# over it, and then its packages are checked.
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSPECPROBE_STATIC=ON >/dev/null
cmake --build build -j"$jobs"
step "build"
ctest --test-dir build --output-on-failure -j"$jobs"
step "tests"
bash tools/check-package.sh build
bash tools/check-wheel-npm.sh build
step "packages"

# The benchmarks are built here too, never run: so that they keep building.
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DSPECPROBE_SANITIZE=ON -DSPECPROBE_BENCH=ON >/dev/null
cmake --build build-asan -j"$jobs" --target unit_tests bench_fuzz_speed bench_compare bench_floor \
  bench_trivial_decoder $(grep -q '^benchmark_DIR:PATH=/' build-asan/CMakeCache.txt && echo bench_micro)
step "sanitizer build"
ctest --test-dir build-asan --output-on-failure -j"$jobs" -LE 'e2e|adapters'
step "sanitizer tests"
