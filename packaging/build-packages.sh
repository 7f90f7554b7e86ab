#!/usr/bin/env bash
# Builds the Python wheel and the npm package from the static executables:
# specprobe, specprobe-toml-decoder and specprobe-toml-encoder, installed on
# the PATH of the environment they go into, and the adapters that put a
# library of the language under test (adapters/python: python3 -m
# specprobe.adapter; adapters/js: npx specprobe-adapter and
# specprobe/adapter). Nothing is downloaded and nothing is uploaded; the
# maintainers upload the results.
#
#   bash packaging/build-packages.sh [BUILD_DIR [OUT_DIR]]
#
# BUILD_DIR (default build-static) must be, or becomes, a build configured
# with -DSPECPROBE_STATIC=ON; when it holds no built programs yet, it is
# configured as a static Release build and built. The packages are written to
# OUT_DIR (default BUILD_DIR/packages):
#   specprobe-<version>-py3-none-<platform tags>.whl
#   specprobe-<version>.tgz
# Needs python3, npm, file and strip (binutils).
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$repo/build-static}
out=${2:-$build/packages}
fail() {
  echo "build-packages: $*" >&2
  exit 1
}
programs=(specprobe specprobe-toml-decoder specprobe-toml-encoder)
for tool in cmake python3 npm file strip; do
  command -v "$tool" >/dev/null || fail "$tool is missing (bash tools/install-deps.sh installs it)"
done

if [ ! -x "$build/specprobe" ]; then
  cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release -DSPECPROBE_STATIC=ON >/dev/null
  cmake --build "$build" -j"$(nproc 2>/dev/null || echo 2)" --target "${programs[@]}" docs
fi
build=$(cd "$build" && pwd)
[ -f "$build/specprobe.1" ] || cmake --build "$build" --target docs

# The packages claim "any x86-64 Linux": only a static x86-64 build keeps
# that promise.
for program in "${programs[@]}"; do
  description=$(file -L "$build/$program")
  grep -q "statically linked" <<<"$description" && grep -q "x86-64" <<<"$description" ||
    fail "$program is not a static x86-64 executable (configure with -DSPECPROBE_STATIC=ON): $description"
done

# The version is the one the executable reports, set by CMake's project
# VERSION.
version=$("$build/specprobe" version | sed -n 's/^specprobe v\([0-9][0-9.]*\);.*/\1/p')
[ -n "$version" ] || fail "cannot read the version from: $("$build/specprobe" version)"
home_page=$(sed -n 's/.*kHomePage = "\([^"]*\)".*/\1/p' "$repo/cmd/specprobe/web_addresses.h")
[ -n "$home_page" ] || fail "cannot read the home page from cmd/specprobe/web_addresses.h"
summary="Conformance tester for TOML decoders and encoders"
# The repository states no licence yet (the Debian package declares none
# either). Once the maintainers choose one, put its SPDX expression here and
# both packages carry it.
license=""

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/bin" "$out"
for program in "${programs[@]}"; do
  strip -o "$scratch/bin/$program" "$build/$program"
  chmod 755 "$scratch/bin/$program"
done

# Python: a wheel of the executables. A fully static executable needs no C
# library at run time, so it runs on glibc and musl systems alike; it does
# need Linux 3.2 or newer (what the static C library requires), which every
# manylinux2014 (glibc 2.17) and musllinux_1_1 system has, and older
# manylinux tags do not promise.
rm -f "$out"/specprobe-*.whl
wheel=$(python3 "$repo/packaging/make_wheel.py" --name specprobe --version "$version" \
  --summary "$summary" --home-page "$home_page" --license "$license" \
  --readme "$repo/README.md" --requires-python ">=3.8" \
  --tag py3-none-manylinux_2_17_x86_64.manylinux2014_x86_64.musllinux_1_1_x86_64 \
  "${programs[@]/#/--script=$scratch/bin/}" --package "$repo/adapters/python/specprobe" \
  "$out")

# npm: the executables as the package's bin entries, and the adapter (ES
# module and CommonJS, one implementation); os and cpu make npm refuse to
# install it anywhere else.
npm_dir=$scratch/npm
mkdir -p "$npm_dir/man" "$npm_dir/adapter"
cp -p "$scratch/bin" -r "$npm_dir/bin"
for file in adapter.cjs adapter.mjs adapter.d.ts specprobe-adapter.cjs; do
  cp -p "$repo/adapters/js/$file" "$npm_dir/adapter/$file"
done
cp "$build/specprobe.1" "$npm_dir/man/specprobe.1"
cp "$repo/README.md" "$npm_dir/README.md"
python3 - "$npm_dir/package.json" "$version" "$summary" "$home_page" "$license" "${programs[@]}" <<'EOF'
import json, sys
path, version, summary, home_page, license, *programs = sys.argv[1:]
bin = {p: "bin/" + p for p in programs}
bin["specprobe-adapter"] = "adapter/specprobe-adapter.cjs"
package = {
    "name": "specprobe",
    "version": version,
    "description": summary,
    "homepage": home_page,
    "keywords": ["toml", "conformance", "test-suite", "decoder", "encoder"],
    "bin": bin,
    "man": ["man/specprobe.1"],
    "files": ["bin/", "man/", "adapter/"],
    "exports": {
        "./adapter": {
            "types": "./adapter/adapter.d.ts",
            "import": "./adapter/adapter.mjs",
            "require": "./adapter/adapter.cjs",
        },
        "./package.json": "./package.json",
    },
    "engines": {"node": ">=18"},
    "os": ["linux"],
    "cpu": ["x64"],
}
if license:
    package["license"] = license
with open(path, "w", encoding="utf-8") as f:
    json.dump(package, f, indent=2)
    f.write("\n")
EOF
rm -f "$out"/specprobe-*.tgz
# A private cache, offline: packing needs nothing from the registry.
tarball=$(cd "$out" && npm_config_cache="$scratch/npm-cache" npm pack --offline --silent "$npm_dir")
echo "$wheel"
echo "$out/$tarball"
