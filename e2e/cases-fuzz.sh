# The fuzz command: the reference programs find nothing in themselves, a
# library with one planted fault (fake/planted.py, around the reference
# programs) has it found and reduced, and bad input stops before any
# program starts. Sourced by run.sh.

PY=$(python3 -c 'import sys; print(sys.executable)')
planted() { printf '%s %s %s %s' "$PY" "$E2E_DIR/fake/planted.py" "$1" "$2"; }
# Runs the fuzz command with a time limit that a loaded machine cannot reach:
# a step of a reduction that timed out would end it elsewhere.
sp_fuzz() { sp fuzz -timeout 30s "$@"; }

# Checks the JSON report of the last run: every finding of the kind wanted
# (and at least one), each reduced, its document at most three lines.
findings_ok() {
  python3 - "$OUT" "$1" <<'EOF'
import json, sys
report = json.load(open(sys.argv[1]))
findings = report["findings"]
bad = [f for f in findings
       if f["kind"] not in sys.argv[2].split(",") or not f["reduced"]
       or f["document"].rstrip("\n").count("\n") > 2]
sys.exit(1 if not findings or bad else 0)
EOF
}

begin "fuzz: the reference programs find nothing in themselves"
for v in 1.0.0 1.1.0; do
  sp_fuzz -toml "$v" -count 2000 -seed 1 -worker decoder,encoder \
    -decoder "$TOML_DECODER -worker" -encoder "$TOML_ENCODER -worker"
  expect_status 0
  expect_stdout_contains "fuzz: 2000 documents (1000 for the decoder, "
  expect_stdout_contains "; 1000 trees for the encoder), no findings, "
  expect_stdout_contains ", seed 1"$'\n'
done

# An integer beyond 64 bits must be held exactly or be an error: a decoder
# that holds it exactly has nothing wrong under TOML 1.1.0, and is counted
# apart under 1.0.0, which asks for 64 bits.
begin "fuzz: a decoder that holds integers beyond 64 bits exactly is no fault"
sp_fuzz -toml 1.1.0 -count 2000 -seed 1 -worker decoder -color never \
  -decoder "$(planted wide-integers "$TOML_DECODER")"
expect_status 0
expect_stdout_contains "fuzz: 2000 documents (2000 for the decoder, "
expect_stdout_contains "), no findings, "
sp_fuzz -toml 1.0.0 -count 2000 -seed 1 -worker decoder -color never \
  -decoder "$(planted wide-integers "$TOML_DECODER")"
expect_status 0
expect_stdout_contains "), no findings, "
expect_stdout_contains "integers beyond 64 bits held exactly under TOML 1.0.0"

# Each planted fault, found among a few hundred documents of a fixed seed.
while IFS='|' read -r role mode count kinds; do
  begin "fuzz: a $role that $mode is found and each finding reduced to at most three lines"
  program=$TOML_DECODER
  [[ $role == encoder ]] && program=$TOML_ENCODER
  sp_fuzz -json -count "$count" -seed 3 -worker "$role" -"$role" "$(planted "$mode" "$program")"
  expect_status 1
  check "findings of other kinds, unreduced or longer than three lines" findings_ok "$kinds"
done <<'EOF'
decoder|leading-zero|300|accepts-invalid
decoder|drop-inline-last|150|other-values,accepts-invalid
decoder|long-key-crash|150|decoder-fault
encoder|float-as-integer|150|writes-other-values,writes-invalid
encoder|unquoted-space|150|writes-invalid
EOF

# Lists the findings of the last JSON report: kind, count and document.
findings_list() {
  python3 -c 'import json, sys
for f in json.load(open(sys.argv[1]))["findings"]:
    print(f["kind"], f["count"], json.dumps(f["document"]))' "$OUT"
}

begin "fuzz: three faults of one kind are three findings"
# Accepts 1_, 07:32:00Z as a local time and 2023-02-: each its own cause.
sp_fuzz -json -count 5000 -seed 1 -worker decoder -decoder "$(planted three-faults "$TOML_DECODER")"
expect_status 1
findings_list >"$WORK/three-faults"
check "not three findings: $(cat "$WORK/three-faults")" \
  test "$(grep -c '^accepts-invalid ' "$WORK/three-faults")" -eq 3
for doc in '=1_"' '=00:00:00Z"' '=2000-01-"'; do
  expect_true "no finding ends in $doc: $(cat "$WORK/three-faults")" grep -q "$doc\$" "$WORK/three-faults"
done

begin "fuzz: one fault of an encoder is one finding, whatever the values beside it"
sp_fuzz -json -count 3000 -seed 1 -worker encoder -encoder "$(planted unquoted-space "$TOML_ENCODER")"
expect_status 1
findings_list >"$WORK/one-fault"
check "more than two findings: $(cat "$WORK/one-fault")" test "$(wc -l <"$WORK/one-fault")" -le 2

begin "fuzz: a finding as the text report shows it"
sp_fuzz -count 200 -seed 3 -color never -worker decoder \
  -decoder "$(planted leading-zero "$TOML_DECODER")"
expect_status 1
expect_stdout_contains "FINDING 1 the decoder accepts an invalid document (2 documents, the first is number 56)
the document:
    a=00.5
    (no line feed at the end)
TOML says it is not valid: line 1, column 3: invalid float \"00.5\": leading zeros are not allowed
the decoder's answer:
    {
      \"a\": {"
expect_stdout_contains "fuzz: 200 documents (200 for the decoder, "
expect_stdout_contains "), 2 findings from 5 documents, "

begin "fuzz: the same seed finds the same, whatever the parallelism"
fuzz_findings() {
  sp_fuzz -json -count 300 -seed 9 -parallel "$1" -worker decoder \
    -decoder "$(planted leading-zero "$TOML_DECODER")"
  python3 -c 'import json, sys; print(json.dumps(json.load(open(sys.argv[1]))["findings"]))' \
    "$OUT" >"$WORK/findings-$1"
}
fuzz_findings 1
fuzz_findings 3
expect_true "the findings differ: diff $WORK/findings-1 $WORK/findings-3" \
  cmp -s "$WORK/findings-1" "$WORK/findings-3"

begin "fuzz: -out writes the findings as tests in the corpus layout, named the same every run"
out=$WORK/fuzz-out
for run in 1 2; do
  sp_fuzz -count 100 -seed 3 -out "$out" -worker encoder \
    -encoder "$(planted float-as-integer "$TOML_ENCODER")"
  expect_status 1
  (cd "$out" && find . -type f | sort) >"$WORK/out-files-$run"
done
expect_true "the file names changed from run to run" cmp -s "$WORK/out-files-1" "$WORK/out-files-2"
expect_true "no encoder finding as a valid test" \
  grep -q '^\./valid/fuzz/writes-other-values-[0-9a-f]\{16\}\.json$' "$WORK/out-files-1"
expect_true "a test without both files" \
  test "$(grep -c '\.json$' "$WORK/out-files-1")" -eq "$(grep -c '\.toml$' "$WORK/out-files-1")"
expect_true "no .gitattributes" test -f "$out/.gitattributes"
expect_stdout_contains " written to $out"$'\n'

begin "fuzz: -out keeps the TOML version of its findings, and test -corpus runs them by it"
out=$WORK/fuzz-out-1.1
sp_fuzz -toml 1.1 -count 200 -seed 3 -out "$out" -worker decoder \
  -decoder "$(planted leading-zero "$TOML_DECODER")"
expect_status 1
sp test -corpus "$out" -decoder "$TOML_DECODER" -color never
expect_stdout_contains " TOML 1.1.0"$'\n'
sp test -corpus "$out" -toml 1.0 -decoder "$TOML_DECODER"
expect_fatal "-corpus: $out holds tests of TOML 1.1.0 (its .toml-version says so), and -toml asks for 1.0.0: leave -toml out, or give the version of the tests"
sp_fuzz -count 10 -seed 3 -out "$out" -decoder "$TOML_DECODER"
expect_fatal "-out \"$out\": holds findings of TOML 1.1.0, and this run is for TOML 1.0.0: give another directory"

# Runs fuzz ARGS... with files that may grow to at most $1 blocks of 1 KiB
# (ulimit -f), as on a full disk; its standard output and error go through
# pipes, to files written by processes without that limit.
fuzz_on_full_disk() {
  local blocks=$1
  shift
  {
    (
      cd "$WORK" || exit
      trap '' XFSZ
      ulimit -f "$blocks"
      exec "$SPECPROBE" fuzz -timeout 30s -color never "$@"
    ) 2>&1 >&3 | cat >"$ERR"
    echo "${PIPESTATUS[0]}" >"$WORK/.full-disk-status"
  } 3>&1 | cat >"$OUT"
  status=$(cat "$WORK/.full-disk-status")
}

begin "fuzz: -out on a full disk: the report first, then the error; the findings written stay"
out=$WORK/fuzz-out-full
sp_fuzz -count 200 -seed 3 -out "$out" -worker decoder -decoder "$(planted leading-zero "$TOML_DECODER")"
(cd "$out" && find . -type f | sort) >"$WORK/full-before"
# Not a byte fits: the check of -out before the search passes (it makes a
# file and writes nothing), every write after it fails.
fuzz_on_full_disk 0 -count 100 -seed 3 -out "$out" -worker encoder \
  -encoder "$(planted float-as-integer "$TOML_ENCODER")"
expect_status 1
expect_stdout_contains "FINDING 1 the encoder writes other values"
expect_stdout_contains "fuzz: 0 files of 0 tests written to $out; "
expect_stderr_contains "specprobe: -out: write $out/.gitattributes: "
(cd "$out" && find . -type f | sort) >"$WORK/full-after"
expect_true "findings of the run before were lost" cmp -s "$WORK/full-before" "$WORK/full-after"

begin "fuzz: a worker that cannot be started again: the findings are reported, then why the search stopped"
cp "$E2E_DIR/fake/planted.py" "$WORK/vanishing.py"
chmod +x "$WORK/vanishing.py"
export PLANTED_VANISH_AFTER=400
sp_fuzz -count 2000 -seed 3 -parallel 1 -color never -worker decoder \
  -decoder "$WORK/vanishing.py leading-zero $TOML_DECODER"
unset PLANTED_VANISH_AFTER
expect_status 1
expect_stdout_contains "FINDING 1 the decoder accepts an invalid document"
expect_stdout_contains "fuzz: the search stopped before its end: cannot start the decoder "
expect_stderr_contains "specprobe: cannot start the decoder \"$WORK/vanishing.py\": "

begin "fuzz: a worker that cannot start at all stops the search at once, with what it said"
printf '#!/bin/sh\necho "usage: my-decoder [--strict]" >&2\nexit 2\n' >"$WORK/usage.sh"
chmod +x "$WORK/usage.sh"
sp_fuzz -count 200 -worker decoder -decoder "$WORK/usage.sh" -color never
expect_status 1
expect_stdout_contains "fuzz: 0 documents "
expect_stdout_lacks "FINDING"
expect_stderr_contains "specprobe: the decoder failed its first request twice, each time with a new worker: the worker ended before it answered: exit status 2; it wrote:
usage: my-decoder [--strict]"

begin "fuzz: a worker that hangs on the first document: a finding, and the report"
# Document 0 of seed 9 has a CR LF line end.
sp fuzz -count 3 -seed 9 -timeout 0.3s -parallel 1 -color never -worker decoder \
  -decoder "$(planted hang-on-crlf "$TOML_DECODER")"
expect_status 1
expect_stdout_contains "FINDING 1 the decoder fails (1 document, the first is number 0)"
expect_stdout_contains "how the decoder ended: command timed out after 300ms"

begin "fuzz: -time bounds the whole search, the retries of time-outs included"
printf '#!/bin/sh\nexec sleep 60\n' >"$WORK/hangs.sh"
chmod +x "$WORK/hangs.sh"
start=$SECONDS
sp fuzz -time 2s -timeout 1s -decoder "$WORK/hangs.sh"
# A retry alone would take ten times the limit, 10 s.
check "took $((SECONDS - start)) s" test $((SECONDS - start)) -lt 9
expect_stdout_contains "fuzz: stopped when -time was up"

begin "fuzz: what the program cannot represent is counted apart, and -v shows the first ones"
sp_fuzz -count 200 -seed 3 -color never -v -worker decoder \
  -decoder "$(planted no-local-date "$TOML_DECODER")"
expect_status 0
expect_stdout_contains "no findings"
expect_stdout_contains " with a value that the program cannot represent in its language (exit status 3) not counted"$'\n'
expect_stdout_contains "CANNOT REPRESENT 1 of "
expect_stdout_contains "the decoder's answer:
    this language has no local dates
"

begin "fuzz: reductions of a program started per step warn that they take long"
cat >"$WORK/slow-rejects-comments.sh" <<EOF
#!/bin/sh
# Slow to start, and rejects every document with a comment.
sleep 0.02
input=\$(mktemp)
cat >"\$input"
if grep -q '#' "\$input"; then rm -f "\$input"; echo 'no comments' >&2; exit 1; fi
"$TOML_DECODER" <"\$input"
status=\$?
rm -f "\$input"
exit \$status
EOF
chmod +x "$WORK/slow-rejects-comments.sh"
sp_fuzz -count 20 -seed 3 -parallel 1 -decoder "$WORK/slow-rejects-comments.sh"
expect_status 1
expect_stderr_contains "specprobe: fuzz: a finding is reduced by running the decoder once per step"
expect_stderr_contains "-worker makes them many times faster."

begin "fuzz: bad flags and an -out that is in the way stop before any program starts"
mkdir -p "$WORK/others/valid/bool"
touch "$WORK/others/valid/bool/bool.toml" "$WORK/a-file"
starts="$PY -c 'open(\"$WORK/started\", \"w\")'"
while IFS='|' read -r flags message; do
  # shellcheck disable=SC2086
  sp fuzz -decoder "$starts" $flags
  expect_fatal "$message"
  check "a program was started for: $flags" test ! -e "$WORK/started"
done <<EOF
-count 0|invalid value for -count: 0 (must be 1 or more)
-time 0s|invalid value for -time: "0s" (must be more than 0)
-seed=-3|invalid value for -seed: "-3" (want a whole number from 0 to 18446744073709551615)
-toml 0.9|probekit.Runner.Run: unknown version: "0.9" (supported: "1.0.0", "1.1.0")
-out $WORK/others|-out "$WORK/others" holds files that are not fuzz findings: "valid/bool"
-out $WORK/a-file/x|-out "$WORK/a-file/x": Not a directory
-worker decoder -encoder ./no-such-encoder|cannot start the encoder "./no-such-encoder": no such file or directory
EOF

# Runs "specprobe fuzz ARGS..." for up to a minute and sends it SIGINT once
# its standard error (the progress line) matches the pattern $1.
interrupt_fuzz_at() {
  local pattern=$1 pid
  shift
  (cd "$WORK" && exec env --default-signal "$SPECPROBE" fuzz -time 60s -seed 3 -progress always \
    "$@") >"$OUT" 2>"$ERR" &
  pid=$!
  for _ in $(seq 200); do
    grep -q "$pattern" "$ERR" && break
    sleep 0.1
  done
  kill -INT "$pid"
  status=0
  wait "$pid" || status=$?
}

begin "fuzz: Ctrl-C ends the search and still reports what was found"
# Interrupted once something was found (the progress line says so).
interrupt_fuzz_at '1 finding' -color never -worker decoder \
  -decoder "$(planted leading-zero "$TOML_DECODER")"
expect_status 1
expect_stdout_contains "FINDING 1 the decoder accepts an invalid document"
expect_stdout_contains "fuzz: interrupted; what was found so far is shown"

begin "fuzz: Ctrl-C before anything is found ends with the signal's status, after the report"
interrupt_fuzz_at '\[' -worker decoder -decoder "$TOML_DECODER -worker"
expect_status 130
expect_stdout_contains "no findings"
expect_stdout_contains "fuzz: interrupted; what was found so far is shown"
