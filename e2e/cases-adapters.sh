# The adapters of the wheel and the npm package (adapters/), run on real
# TOML libraries over the whole corpus in worker mode, as the README's
# one-liners run them: Python's tomllib and tomli_w (Debian's
# python3-tomli-w), and smol-toml from npm, pinned (e2e/npm-packages.txt).
# What fails through an adapter is compared with a fixed list, and for
# Python with what fails through hand-written programs around the same
# libraries. A library that is not installed skips its cases with a note.
# Sourced by run.sh.

# The names of the failed tests of the last run (-brief), one a line.
failed_tests() { sed -n 's/^FAIL \([^:]*\):.*/\1/p' "$OUT"; }

# Checks that the failures of the last run are those of the file $1 (for
# the text $2).
expect_failures() {
  failed_tests >"$WORK/failed"
  checks=$((checks + 1))
  if ! cmp -s "$1" "$WORK/failed"; then
    fail "the failures differ from those $2 (< expected, > this run):"
    diff "$1" "$WORK/failed" | head -20 | sed 's/^/      /'
  fi
}

# The two reports of one-shot and worker runs with the same answers are the
# same, but for process ids and the command line. A Python or Node started
# for every test is slow on a loaded machine: the generous time limit keeps
# retries out of the report.
adapter_report() {
  local name=$1
  shift
  run "$@" -v -v -color=never -timeout 60s
  sed -e 's/PID [0-9]*/PID N/' -e 's/^specprobe v.*//' "$OUT" >"$WORK/$name.txt"
}

expect_same_file() {
  checks=$((checks + 1))
  if ! cmp -s "$1" "$2"; then
    fail "the reports differ (< one-shot, > worker):"
    diff "$1" "$2" | head -20 | sed 's/^/      /'
  fi
}

# tomllib reads TOML 1.0.0 only; tomli_w writes TOML 1.0.0, which is TOML
# 1.1.0 too.
cat >"$WORK/python-fails-1.0" </dev/null
cat >"$WORK/python-fails-1.1" <<'EOF'
valid/datetime/no-seconds
valid/inline-table/newline
valid/inline-table/newline-comment
valid/spec-1.1.0/common-12
valid/spec-1.1.0/common-29
valid/spec-1.1.0/common-31
valid/spec-1.1.0/common-34
valid/spec-1.1.0/common-47
valid/string/escape-esc
valid/string/hex-escape
EOF

adapter_python=""
for candidate in python3 /usr/bin/python3; do
  if command -v "$candidate" >/dev/null && "$candidate" -c 'import tomllib, tomli_w' 2>/dev/null; then
    adapter_python=$(command -v "$candidate")
    break
  fi
done
if [[ -z $adapter_python ]]; then
  printf '\nnote: no python3 with tomllib and tomli_w; the cases of the Python adapter are skipped\n'
  printf '      (apt-get install python3-tomli-w, or: bash tools/install-deps.sh)\n'
else
  # The adapter from the source tree, as the wheel installs it.
  in_python_path=(env PYTHONPATH="$REPO_DIR/adapters/python")
  py_decoder="$adapter_python -m specprobe.adapter decode tomllib:loads"
  py_encoder="$adapter_python -m specprobe.adapter encode tomli_w:dumps"

  for version in 1.0 1.1; do
    begin "adapters: tomllib and tomli_w through the Python adapter, TOML $version"
    run "${in_python_path[@]}" "$SPECPROBE" test -toml "$version" -brief -color=never \
      -worker decoder,encoder -decoder="$py_decoder --worker" -encoder="$py_encoder --worker"
    expect_failures "$WORK/python-fails-$version" "known of tomllib"
    run "$SPECPROBE" test -toml "$version" -brief -color=never -worker decoder,encoder \
      -decoder="$adapter_python $REPO_DIR/examples/tomllib_decoder.py --worker" \
      -encoder="$adapter_python $REPO_DIR/examples/tomli_w_encoder.py --worker"
    expect_failures "$WORK/python-fails-$version" "of the hand-written decoder and encoder"
  done

  begin "adapters: the Python adapter answers alike one-shot and as a worker"
  # Dates and times both ways, and documents that are not UTF-8.
  few='valid/datetime/*,encoder/datetime/*,invalid/encoding/*'
  adapter_report py-oneshot "${in_python_path[@]}" "$SPECPROBE" test -run "$few" \
    -decoder="$py_decoder" -encoder="$py_encoder"
  expect_status 0
  adapter_report py-worker "${in_python_path[@]}" "$SPECPROBE" test -run "$few" \
    -worker decoder,encoder -decoder="$py_decoder --worker" -encoder="$py_encoder --worker"
  expect_status 0
  expect_same_file "$WORK/py-oneshot.txt" "$WORK/py-worker.txt"
fi

# smol-toml gives integers as BigInt and writes whole numbers as floats when
# asked to. It takes some TOML 1.1.0 for 1.0.0 and lets February 29 and 30
# roll over into March.
cat >"$WORK/smol-fails-1.0" <<'EOF'
invalid/datetime/feb-29
invalid/datetime/feb-30
invalid/datetime/no-secs
invalid/inline-table/linebreak-01
invalid/inline-table/linebreak-02
invalid/inline-table/linebreak-03
invalid/inline-table/linebreak-04
invalid/inline-table/trailing-comma
invalid/local-date/feb-29
invalid/local-date/feb-30
invalid/local-datetime/feb-29
invalid/local-datetime/feb-30
invalid/local-datetime/no-secs
invalid/local-time/no-secs
invalid/string/basic-byte-escapes
EOF
grep feb- "$WORK/smol-fails-1.0" >"$WORK/smol-fails-1.1"

read -r smol_name smol_version _ < <(grep '^smol-toml ' "$E2E_DIR/npm-packages.txt")
smol_tarball=${XDG_CACHE_HOME:-$HOME/.cache}/specprobe/npm/$smol_name-$smol_version.tgz
if ! command -v node >/dev/null || [[ ! -f $smol_tarball ]]; then
  printf '\nnote: node or %s is missing; the cases of the JavaScript adapter are skipped\n' "$smol_tarball"
  printf '      (bash tools/install-deps.sh fetches it)\n'
else
  # Unpacked where the adapter finds it from the directory of the run, as
  # npm installs it.
  mkdir -p "$WORK/node_modules/smol-toml"
  tar -xzf "$smol_tarball" -C "$WORK/node_modules/smol-toml" --strip-components=1
  js_adapter="node $REPO_DIR/adapters/js/specprobe-adapter.cjs"
  js_decoder="$js_adapter decode smol-toml --options={\"integersAsBigInt\":true}"
  js_encoder="$js_adapter encode smol-toml --options={\"numbersAsFloat\":true}"

  for version in 1.0 1.1; do
    begin "adapters: smol-toml through the JavaScript adapter, TOML $version"
    sp test -toml "$version" -brief -color=never \
      -worker decoder,encoder -decoder="$js_decoder --worker" -encoder="$js_encoder --worker"
    expect_failures "$WORK/smol-fails-$version" "known of smol-toml"
  done

  begin "adapters: the JavaScript adapter answers alike one-shot and as a worker"
  few='valid/datetime/*,encoder/datetime/*,invalid/encoding/*'
  adapter_report js-oneshot "$SPECPROBE" test -run "$few" -decoder="$js_decoder" -encoder="$js_encoder"
  adapter_report js-worker "$SPECPROBE" test -run "$few" \
    -worker decoder,encoder -decoder="$js_decoder --worker" -encoder="$js_encoder --worker"
  expect_same_file "$WORK/js-oneshot.txt" "$WORK/js-worker.txt"
fi
