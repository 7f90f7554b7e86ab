#!/usr/bin/env bash
# Installs what the build and the tests need on Debian 12, and nothing when it
# is already there. Run as root (or with sudo available), as the user who
# runs the tests: the npm packages that the end-to-end tests use go to that
# user's cache (see e2e/npm-packages.txt).
#
#   bash tools/install-deps.sh [--browser]
#
# --browser also installs Chromium, with which the end-to-end tests check the
# HTML page of "specprobe matrix" in a real browser. It is left out by
# default to keep CI short; without it those checks are skipped with a note.
set -euo pipefail

# file, groff-base and gzip check the static executable, the man page and
# the Debian package (tools/check-package.sh).
packages=(g++ make cmake libgtest-dev nlohmann-json3-dev python3 git file groff-base gzip)
# python3-yaml reads the example CI workflow in the end-to-end tests;
# python3-tomli-w is the encoder they run through the Python adapter.
packages+=(python3-yaml python3-tomli-w)
# python3-venv and npm build and install the wheel and the npm package
# (tools/check-wheel-npm.sh). A Node.js from elsewhere brings its own npm,
# with which Debian's npm would conflict.
packages+=(python3-venv)
command -v npm >/dev/null || packages+=(npm)
for arg in "$@"; do
  case $arg in
  --browser) packages+=(chromium) ;;
  *)
    echo "usage: $0 [--browser]" >&2
    exit 2
    ;;
  esac
done

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    sudo=(sudo)
  fi
  echo "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get update -q
  "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# The npm packages of e2e/npm-packages.txt, each fetched once into the cache
# as its tarball and checked against its pinned checksum. Without network
# the end-to-end tests skip them with a note; this is no reason to fail.
cache=${XDG_CACHE_HOME:-$HOME/.cache}/specprobe/npm
while read -r name version integrity; do
  case $name in "" | "#"*) continue ;; esac
  tarball=$cache/$name-$version.tgz
  checksum() {
    python3 -c 'import base64, hashlib, sys
print("sha512-" + base64.b64encode(hashlib.sha512(open(sys.argv[1], "rb").read()).digest()).decode())' "$1"
  }
  [ -f "$tarball" ] && [ "$(checksum "$tarball")" = "$integrity" ] && continue
  mkdir -p "$cache"
  fetched=$(cd "$cache" && npm pack --silent "$name@$version" 2>/dev/null) || {
    echo "install-deps: cannot fetch $name@$version from npm; the tests that use it are skipped" >&2
    continue
  }
  if [ "$cache/$fetched" != "$tarball" ] || [ "$(checksum "$tarball")" != "$integrity" ]; then
    rm -f "$cache/$fetched"
    echo "install-deps: $name@$version from npm does not have the pinned checksum" >&2
    exit 1
  fi
done <"$(dirname "$0")/../e2e/npm-packages.txt"
