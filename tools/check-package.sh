#!/usr/bin/env bash
# Checks what users install, on a build configured with -DSPECPROBE_STATIC=ON:
# the executables are static and work, the man page renders without
# warnings, and the Debian package holds the programs, the man page and the
# completions in their standard places and works when unpacked.
#
#   bash tools/check-package.sh BUILD_DIR
set -euo pipefail
. "$(dirname "$0")/checks_common.sh" check-package "$1"

for program in specprobe specprobe-toml-decoder specprobe-toml-encoder; do
  file -L "$build/$program" | grep -q "statically linked" ||
    fail "$program is not static: $(file -L "$build/$program")"
done

# Alone in an empty root, with no C library and no C++ runtime beside it.
if [ "$(id -u)" -eq 0 ] && command -v chroot >/dev/null; then
  mkdir "$scratch/root"
  cp "$build/specprobe" "$scratch/root/"
  chroot "$scratch/root" /specprobe version | grep -q "^specprobe v" || fail "version in an empty root"
  [ "$(chroot "$scratch/root" /specprobe list | wc -l)" -eq 883 ] || fail "list in an empty root"
else
  echo "check-package: not root, so not run in an empty root"
fi
"$build/specprobe" version | grep -q "^specprobe v" || fail "version"
[ "$("$build/specprobe" list | wc -l)" -eq 883 ] || fail "list"

warnings=$(groff -man -Tutf8 -ww -z "$build/specprobe.1" 2>&1)
[ -z "$warnings" ] || fail "the man page has warnings: $warnings"
groff -man -Tutf8 "$build/specprobe.1" 2>/dev/null | grep -q "specprobe test" ||
  fail "the man page does not render"

(cd "$build" && cpack -G DEB >/dev/null) || fail "cpack"
deb=$(ls "$build"/specprobe_*.deb)
contents=$(dpkg-deb -c "$deb" | awk '{ print $6 }')
for path in ./usr/bin/specprobe ./usr/bin/specprobe-toml-decoder ./usr/bin/specprobe-toml-encoder \
  ./usr/share/man/man1/specprobe.1.gz ./usr/share/bash-completion/completions/specprobe \
  ./usr/share/zsh/vendor-completions/_specprobe; do
  grep -qx -- "$path" <<<"$contents" || fail "$path is not in $deb"
done
[ "$(dpkg-deb -f "$deb" Package)" = specprobe ] || fail "package name"
dpkg-deb -x "$deb" "$scratch/unpacked"
"$scratch/unpacked/usr/bin/specprobe" test -decoder="$scratch/unpacked/usr/bin/specprobe-toml-decoder" \
  -encoder="$scratch/unpacked/usr/bin/specprobe-toml-encoder" -run 'valid/array/*,encoder/array/*' >/dev/null ||
  fail "the unpacked programs do not pass their tests"
echo "check-package: $(basename "$deb") is fine"
