#!/usr/bin/env bash
# Regenerates the stored per-version file lists from the corpus with
# `specprobe list`, then rebuilds so that the carried corpus holds them.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build >/dev/null
cmake --build build -j"$(nproc 2>/dev/null || echo 2)" --target specprobe
for v in 1.0.0 1.1.0; do
  build/specprobe list -toml "$v" >"tests/files-toml-$v"
done
cmake --build build -j"$(nproc 2>/dev/null || echo 2)" --target specprobe
wc -l tests/files-toml-*
