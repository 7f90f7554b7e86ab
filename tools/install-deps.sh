#!/usr/bin/env bash
# Installs what the build and the tests need on Debian 12, and nothing when it
# is already there. Run as root (or with sudo available).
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
# python3-yaml reads the example CI workflow in the end-to-end tests.
packages+=(python3-yaml)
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
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo=()
if [ "$(id -u)" -ne 0 ]; then
  sudo=(sudo)
fi
echo "installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -q
"${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
