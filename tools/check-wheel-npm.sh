#!/usr/bin/env bash
# Checks the Python wheel and the npm package the way their users meet them,
# without network: builds both from a static build, installs the wheel into a
# fresh virtual environment with pip and the npm tarball into a fresh project
# with npm, runs specprobe from there against the installed reference
# decoder and encoder and through the installed adapters (tomllib and
# tomli_w; smol-toml when tools/install-deps.sh has fetched it), and
# uninstalls again, which must leave nothing behind.
#
#   bash tools/check-wheel-npm.sh BUILD_DIR
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
. "$(dirname "$0")/checks_common.sh" check-wheel-npm "$1"
# Nothing may come from the network, nor land in the user's caches.
export PIP_NO_INDEX=1 PIP_NO_CACHE_DIR=1 PIP_DISABLE_PIP_VERSION_CHECK=1 PIP_NO_INPUT=1
export npm_config_offline=true npm_config_cache=$scratch/npm-cache npm_config_audit=false \
  npm_config_fund=false npm_config_update_notifier=false npm_config_userconfig=$scratch/npmrc
tests='valid/array/*,encoder/array/*,invalid/array/*'
expect_version=$("$build/specprobe" version)

# Lists every path below $1 except Python's byte-code caches, which the
# package manager itself writes while it runs.
tree() { (cd "$1" && find . -path '*/__pycache__' -prune -o -print | LC_ALL=C sort); }

# Runs "specprobe version", a short test with the reference programs, all
# three found on the PATH as installed, and writes the known-failures script
# to $2; $3... is the command that runs an installed program.
check_installed() {
  local what=$1 script=$2 out
  shift 2
  [ "$("$@" specprobe version)" = "$expect_version" ] || fail "$what: specprobe version: $("$@" specprobe version)"
  out=$("$@" specprobe test -color=never -decoder=specprobe-toml-decoder \
    -encoder=specprobe-toml-encoder -run "$tests") || fail "$what: specprobe test failed: $out"
  grep -q "invalid tests: *26 passed, *0 failed" <<<"$out" || fail "$what: unexpected report: $out"
  "$@" specprobe test -decoder=specprobe-toml-decoder -encoder=specprobe-toml-encoder \
    -run "$tests" -script >"$script" || fail "$what: specprobe test -script"
}

packages=$(bash "$repo/packaging/build-packages.sh" "$build" "$scratch/out") || fail "build-packages.sh"
wheel=$(grep '\.whl$' <<<"$packages")
tarball=$(grep '\.tgz$' <<<"$packages")

# The wheel's RECORD must list every other file with its size and the
# unpadded urlsafe-base64 SHA-256, which pip records and uninstalls by.
python3 - "$wheel" <<'EOF' || fail "the wheel's RECORD is wrong"
import base64, csv, hashlib, io, sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as wheel:
    names = wheel.namelist()
    record_name = next(n for n in names if n.endswith(".dist-info/RECORD"))
    rows = list(csv.reader(io.StringIO(wheel.read(record_name).decode("utf-8"))))
    listed = {row[0] for row in rows}
    assert listed == set(names), "RECORD lists %s, the wheel holds %s" % (sorted(listed), names)
    for name, digest, size in rows:
        if name == record_name:
            assert digest == size == "", "RECORD lists itself with a hash"
            continue
        data = wheel.read(name)
        expected = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
        assert digest == "sha256=" + expected, "%s: %s" % (name, digest)
        assert int(size) == len(data), "%s: size %s" % (name, size)
EOF

# pip: into a fresh virtual environment, then away again. It sees the
# system's packages, so that the adapter can run Debian's tomli_w.
python3 -m venv --system-site-packages "$scratch/venv" || fail "python3 -m venv (install python3-venv)"
tree "$scratch/venv" >"$scratch/venv-before"
"$scratch/venv/bin/pip" install -q "$wheel" || fail "pip install $wheel"
for program in specprobe specprobe-toml-decoder specprobe-toml-encoder; do
  [ -x "$scratch/venv/bin/$program" ] || fail "the wheel did not install $program on the PATH"
done
check_installed wheel "$scratch/specprobe.sh" env PATH="$scratch/venv/bin:$PATH"
# The known-failures script finds specprobe on the PATH of the environment.
(cd "$scratch" && PATH="$scratch/venv/bin:$PATH" bash specprobe.sh >/dev/null) ||
  fail "wheel: the known-failures script failed"
# The adapter, as the README's one-liner runs it: the whole corpus through
# tomllib and tomli_w, all passed.
in_venv=(env PATH="$scratch/venv/bin:$PATH")
"${in_venv[@]}" python -m specprobe.adapter --help >/dev/null || fail "wheel: python -m specprobe.adapter --help"
"${in_venv[@]}" python -c 'from specprobe.adapter import serve' || fail "wheel: from specprobe.adapter import serve"
if "${in_venv[@]}" python -c 'import tomllib, tomli_w' 2>/dev/null; then
  out=$("${in_venv[@]}" specprobe test -color=never -brief -worker=decoder,encoder \
    -decoder='python -m specprobe.adapter decode tomllib:loads --worker' \
    -encoder='python -m specprobe.adapter encode tomli_w:dumps --worker') ||
    fail "wheel: tomllib and tomli_w through the adapter: $out"
else
  echo "check-wheel-npm: note: no tomllib and tomli_w (python3-tomli-w); the wheel's adapter ran on no library" >&2
fi
"$scratch/venv/bin/pip" uninstall -y -q specprobe || fail "pip uninstall"
tree "$scratch/venv" >"$scratch/venv-after"
diff "$scratch/venv-before" "$scratch/venv-after" >&2 || fail "pip uninstall left files behind"

# npm: into a fresh project as a development dependency, run through npx,
# and the known-failures script as a package script, as the README shows.
project=$scratch/project
mkdir "$project"
cat >"$project/package.json" <<'EOF'
{"name": "toml-library", "version": "1.0.0", "private": true,
 "scripts": {"test:toml": "bash specprobe.sh"}}
EOF
(cd "$project" && npm install -s --save-dev "$tarball") || fail "npm install $tarball"
in_project() { (cd "$project" && npx "$@"); }
check_installed npm "$project/specprobe.sh" in_project
(cd "$project" && npm run -s test:toml -- -color=never >/dev/null) ||
  fail "npm: the known-failures script failed"
# The adapter: the command, and the module from both module systems.
in_project specprobe-adapter --help >/dev/null || fail "npm: npx specprobe-adapter --help"
(cd "$project" && node -e 'if (typeof require("specprobe/adapter").serve !== "function") process.exit(1)') ||
  fail "npm: require('specprobe/adapter')"
(cd "$project" && node --input-type=module -e 'import { serve } from "specprobe/adapter"; if (typeof serve !== "function") process.exit(1)') ||
  fail "npm: import { serve } from 'specprobe/adapter'"
# A real library through it, as the README's one-liner runs it, when
# install-deps has fetched one: every valid and encoder test passes.
read -r smol_name smol_version _ < <(grep '^smol-toml ' "$repo/e2e/npm-packages.txt")
smol_tarball=${XDG_CACHE_HOME:-$HOME/.cache}/specprobe/npm/$smol_name-$smol_version.tgz
if [ -f "$smol_tarball" ]; then
  (cd "$project" && npm install -s --save-dev "$smol_tarball") || fail "npm install $smol_tarball"
  out=$(in_project specprobe test -color=never -brief -run 'valid/*,encoder/*' -worker=decoder,encoder \
    -decoder='npx specprobe-adapter decode smol-toml --options={"integersAsBigInt":true} --worker' \
    -encoder='npx specprobe-adapter encode smol-toml --options={"numbersAsFloat":true} --worker') ||
    fail "npm: smol-toml through the adapter: $out"
  (cd "$project" && npm uninstall -s smol-toml) || fail "npm uninstall smol-toml"
else
  echo "check-wheel-npm: note: $smol_tarball is missing; the npm package's adapter ran on no library" >&2
fi
(cd "$project" && npm uninstall -s specprobe) || fail "npm uninstall"
leftover=$(cd "$project" && find node_modules -mindepth 1 ! -name .bin ! -name .package-lock.json)
[ -z "$leftover" ] || fail "npm uninstall left files behind: $leftover"
! grep -q '"specprobe"' "$project/package.json" || fail "npm uninstall left the dependency in package.json"

# The packed executables keep their mode, and other systems and processors
# are refused rather than installed broken.
modes=$(tar -tvzf "$tarball" | awk '$6 ~ /^package\/bin\// { print $1 }' | sort -u)
[ "$modes" = "-rwxr-xr-x" ] || fail "the executables in $tarball have the modes $modes"
tar -xzf "$tarball" -C "$scratch" package/package.json
python3 - "$scratch/package/package.json" <<'EOF' || fail "package.json does not restrict os and cpu"
import json, sys
package = json.load(open(sys.argv[1]))
assert package["os"] == ["linux"] and package["cpu"] == ["x64"], package
EOF
echo "check-wheel-npm: $(basename "$wheel") and $(basename "$tarball") install, run and uninstall"
