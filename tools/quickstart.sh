#!/usr/bin/env bash
# Installs what is missing (Debian 12), builds specprobe and runs its main
# job: the whole corpus of a TOML version (default 1.0.0; pass 1.1.0 for the
# other) against the bundled reference decoder and encoder.
set -euo pipefail
cd "$(dirname "$0")/.."
version=${1:-1.0.0}
bash tools/install-deps.sh
cmake -S . -B build >/dev/null
cmake --build build -j"$(nproc 2>/dev/null || echo 2)" \
  --target specprobe specprobe-toml-decoder specprobe-toml-encoder
exec build/specprobe test -toml "$version" \
  -decoder="build/specprobe-toml-decoder -toml=$version" \
  -encoder="build/specprobe-toml-encoder -toml=$version"
