# Cases of the opt-in extras of the test command: -junit, -progress,
# -slowest and -diff, and the promise that without them every report stays
# byte for byte what it was. Sourced by run.sh.
#
# The golden reports in e2e/golden/ were written by specprobe before the
# extras existed. To write them again with some build, remove them and run
# the e2e tests with E2E_ONLY=extras E2E_RECORD_GOLDEN=1 (other checks may
# fail then; the files are what counts).

GOLDEN_DIR=$E2E_DIR/golden

# A decoder with two faults: it reads every "true" as "false", and accepts a
# document that starts with "#" as an empty table. An encoder that writes
# every true as false. Both wrap the reference programs.
cat >"$WORK/dec" <<EOF
#!/bin/sh
t=\$(mktemp) || exit 2
trap 'rm -f "\$t" "\$t.out"' EXIT
cat >"\$t"
if [ "\$(head -c 1 "\$t")" = "#" ]; then echo '{}'; exit 0; fi
"$TOML_DECODER" <"\$t" >"\$t.out" || exit \$?
sed 's/"true"/"false"/g' "\$t.out"
EOF
cat >"$WORK/enc" <<EOF
#!/bin/sh
"$TOML_ENCODER" | sed 's/= true/= false/g'
EOF
# A decoder that prints bytes XML cannot hold and exits as told by the test:
# it accepts everything.
cat >"$WORK/bytes-dec" <<'EOF'
#!/bin/sh
cat >/dev/null
printf '\377\001 <&>\r\033[1m\n'
EOF
# A decoder that takes its time over documents that hold "true".
cat >"$WORK/slow-dec" <<EOF
#!/bin/sh
t=\$(mktemp) || exit 2
trap 'rm -f "\$t"' EXIT
cat >"\$t"
if grep -q true "\$t"; then sleep 0.4; fi
exec "$TOML_DECODER" <"\$t"
EOF
# A decoder that leaves a mark when it is run at all.
cat >"$WORK/mark-dec" <<'EOF'
#!/bin/sh
touch ran
exit 1
EOF
chmod +x "$WORK/dec" "$WORK/enc" "$WORK/bytes-dec" "$WORK/slow-dec" "$WORK/mark-dec"
# Called by a relative name, argument zero in the JSON report's "flags" is
# the same for every build.
ln -sf "$SPECPROBE" "$WORK/specprobe"

# The fixed run: passes, failures of all three kinds, a skipped test.
FIXED=(test -decoder=./dec -encoder=./enc -timeout=30s
  -run 'valid/bool/*,valid/comment/*,valid/array/empty,invalid/bool/*'
  -run 'invalid/datetime/hour-over,invalid/datetime/no-t,invalid/control/bare-cr'
  -run 'encoder/bool/bool,encoder/array/empty,encoder/comment/at-eof'
  -skip valid/comment/tricky)

# Process identifiers, the release version and the corpus identity differ
# between runs and builds.
normalise() {
  sed -e 's/(PID [0-9]*)/(PID N)/g' -e 's/"pid": [0-9]*/"pid": 0/' \
    -e 's/"corpus": "sha256:[0-9a-f]*"/"corpus": "sha256:CORPUS"/' \
    -e 's/^specprobe v[0-9][^ ]* /specprobe VERSION /' \
    -e 's/"version": "specprobe v[^"]*"/"version": "specprobe VERSION"/' \
    -e 's/"time_ms": [0-9]*/"time_ms": 0/' "$@"
}

# Compares the last run's stdout, normalised, with a golden report (or writes
# the golden report with E2E_RECORD_GOLDEN).
expect_golden() {
  normalise "$OUT" >"$WORK/.normalised"
  if [[ -n ${E2E_RECORD_GOLDEN:-} ]]; then
    # The first run that names a file writes it: the one without extras.
    mkdir -p "$GOLDEN_DIR"
    [[ -e $GOLDEN_DIR/$1 ]] || cp "$WORK/.normalised" "$GOLDEN_DIR/$1"
    return
  fi
  checks=$((checks + 1))
  if ! cmp -s "$GOLDEN_DIR/$1" "$WORK/.normalised"; then
    fail "stdout differs from golden/$1 (< golden, > stdout):"
    diff "$GOLDEN_DIR/$1" "$WORK/.normalised" | head -20 | sed 's/^/      /'
  fi
}

# The JSON report holds the argument list: the last run's report equals the
# golden one with the extra flags (the arguments after the file name) at the
# end of "flags".
expect_golden_json() {
  local golden=$GOLDEN_DIR/$1
  shift
  checks=$((checks + 1))
  if ! normalise "$OUT" | python3 -c '
import json, sys
golden, have = json.load(open(sys.argv[1])), json.load(sys.stdin)
golden["flags"] += sys.argv[2:]
assert have == golden, "reports differ"
' "$golden" "$@"; then
    fail "stdout differs from $golden apart from the flags $*"
  fi
}

# Process identifiers aside, the last run's stdout equals a saved one.
save_normalised() { normalise "$OUT" >"$WORK/$1"; }
expect_normalised() {
  checks=$((checks + 1))
  if ! cmp -s "$WORK/$1" <(normalise "$OUT"); then
    fail "stdout differs from $1 (< file, > stdout):"
    diff "$WORK/$1" <(normalise "$OUT") | head -20 | sed 's/^/      /'
  fi
}

# Runs specprobe with standard error on a pseudo-terminal and standard output
# in $OUT; what reached the terminal goes to $ERR.
sp_pty() {
  status=0
  (cd "$WORK" && python3 - "$OUT" "$SPECPROBE" "$@" >"$ERR") <<'EOF' || status=$?
import os, pty, sys
out, argv = sys.argv[1], sys.argv[2:]
pid, fd = pty.fork()
if pid == 0:
    os.dup2(os.open(out, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644), 1)
    os.execv(argv[0], argv)
seen = b""
while True:
    try:
        data = os.read(fd, 65536)
    except OSError:  # the terminal closes when the program ends
        break
    if not data:
        break
    seen += data
_, st = os.waitpid(pid, 0)
sys.stdout.buffer.write(seen)
sys.exit(os.waitstatus_to_exitcode(st))
EOF
}

# ---- without the extras the reports are unchanged ------------------------

for form in "text:" "text-v:-v -color=always" "json:-json -v" "script:-script"; do
  name=${form%%:*}
  read -r -a extra <<<"${form#*:}"
  begin "golden $name report"
  run ./specprobe "${FIXED[@]}" "${extra[@]}"
  [[ $name == script ]] && expect_status 0 || expect_status 1
  expect_stderr_empty
  expect_golden "report-$name.txt"

  begin "golden $name report with -junit and -progress always"
  run ./specprobe "${FIXED[@]}" "${extra[@]}" -junit extras.xml -progress always
  if [[ $name == json ]]; then
    expect_golden_json "report-$name.txt" -junit extras.xml -progress always
  else
    expect_golden "report-$name.txt"
  fi
  expect_stderr_contains "[30/30] 9 failed, 1 skipped"
done

# ---- -junit ----------------------------------------------------------------

# Prints, per suite, "name tests failures skipped cases failed-cases
# skipped-cases" from the attributes and the elements, then the totals line.
junit_counts() {
  python3 - "$1" <<'EOF'
import sys, xml.etree.ElementTree as ET
root = ET.parse(sys.argv[1]).getroot()
assert root.tag == "testsuites", root.tag
for s in root.findall("testsuite"):
    cases = s.findall("testcase")
    print(s.get("name"), s.get("tests"), s.get("failures"), s.get("skipped"), len(cases),
          sum(c.find("failure") is not None for c in cases),
          sum(c.find("skipped") is not None for c in cases))
    for c in cases:
        assert c.get("classname") == s.get("name") and c.get("name").startswith(s.get("name") + "/")
        float(c.get("time"))
print("total", root.get("tests"), root.get("failures"), root.get("skipped"))
EOF
}

begin "-junit writes well-formed XML with the run's counts"
run ./specprobe "${FIXED[@]}" -junit junit.xml
expect_status 1
expect_true "junit.xml missing" test -f "$WORK/junit.xml"
# From the text report of the same run: valid 3 passed and 5 failed of 9
# (one skipped), encoder 2 and 1 of 3, invalid 15 and 3 of 18.
check "suite counts" cmp -s <(junit_counts "$WORK/junit.xml") <(printf '%s\n' \
  "valid 9 5 1 9 5 1" "encoder 3 1 0 3 1 0" "invalid 18 3 0 18 3 0" "total 30 9 1")
junit_counts "$WORK/junit.xml" >"$WORK/.counts" 2>&1 || true
check "the counts are those of the text report: $(tr '\n' ';' <"$WORK/.counts")" \
  grep -q "valid tests:   3 passed,  5 failed" "$OUT"

begin "-junit: output that is not UTF-8 or holds control characters"
run ./specprobe test -decoder=./bytes-dec -run 'valid/bool/*' -junit bytes.xml
expect_status 1
check "bytes.xml is well-formed and holds U+FFFD for the bad bytes" python3 -c '
import sys, xml.etree.ElementTree as ET
out = ET.parse(sys.argv[1]).getroot().find(".//system-out").text
assert out == "\ufffd\ufffd <&>\r\ufffd[1m\n", repr(out)' "$WORK/bytes.xml"

begin "-junit with a file that cannot be written stops before the run"
rm -f "$WORK/ran"
run ./specprobe test -decoder=./mark-dec -junit nodir/x.xml
expect_fatal "open nodir/x.xml: No such file or directory"
expect_true "a test ran" test ! -e "$WORK/ran"

begin "-junit with an empty name"
run ./specprobe test -decoder=./mark-dec -junit=
expect_fatal "open : No such file or directory"

begin "-junit and a run error: nothing on stdout"
printf "'nope/never' = 'x'\n" >"$WORK/errors-extras.toml"
run ./specprobe test -decoder=./mark-dec -run 'invalid/bool/*' -errors errors-extras.toml \
  -junit err.xml
expect_status 1
expect_stdout_empty

# ---- -progress ---------------------------------------------------------------

begin "progress on a terminal: redrawn in place, cleared, stdout unchanged"
run ./specprobe "${FIXED[@]}"
save_normalised fixed-text
sp_pty "${FIXED[@]}"
expect_status 1
expect_normalised fixed-text
check "first line shows the skipped test before any ran" \
  grep -qF $'\r[1/30] 0 failed, 1 skipped' "$ERR"
check "last state shown" grep -qF $'\r[30/30] 9 failed, 1 skipped' "$ERR"
check "the terminal ends with the line wiped" python3 -c '
import sys
data = open(sys.argv[1], "rb").read()
assert data.endswith(b"\r" + b" " * 27 + b"\r"), data[-40:]' "$ERR"
check "no line feed reached the terminal" test "$(tr -cd '\n' <"$ERR" | wc -c)" -eq 0

begin "progress on a terminal also for -script and -json"
for form in -script -json; do
  sp_pty "${FIXED[@]}" "$form"
  check "progress with $form" grep -qF $'\r[30/30] 9 failed, 1 skipped' "$ERR"
done

begin "-progress never on a terminal"
sp_pty "${FIXED[@]}" -progress never
expect_status 1
expect_normalised fixed-text
expect_stderr_empty

begin "-progress auto without a terminal writes nothing"
run ./specprobe "${FIXED[@]}" -progress auto
expect_stderr_empty
expect_normalised fixed-text

begin "progress is wiped before a fatal stop's message"
# A key of a test that -run leaves out is left over after the run.
printf "'array/no-close-01' = 'x'\n" >"$WORK/errors-left.toml"
sp_pty test -decoder=./mark-dec -run 'invalid/bool/*' -errors errors-left.toml
expect_status 1
check "message after the wiped line" grep -qE $'\r +\rspecprobe: errors didn' "$ERR"

begin "-progress with a bad value"
sp test -decoder=a -progress Always
expect_fatal 'invalid value for -progress: "Always"'

# ---- -slowest ----------------------------------------------------------------

begin "-slowest lists the slowest tests after the tallies"
run ./specprobe test -decoder=./slow-dec -run 'valid/bool/bool,valid/array/empty,valid/array/array' \
  -timeout=30s
save_stdout slow-plain
run ./specprobe test -decoder=./slow-dec -run 'valid/bool/bool,valid/array/empty,valid/array/array' \
  -timeout=30s -slowest 2
expect_status 0
check "report up to the list unchanged" cmp -s <(head -n "$(wc -l <"$WORK/slow-plain")" "$OUT") \
  "$WORK/slow-plain"
check "three lines follow the report" \
  test "$(wc -l <"$OUT")" -eq $(($(wc -l <"$WORK/slow-plain") + 3))
check "the slow test first, with its time" \
  grep -qE '^ +0\.[4-9][0-9]{2}s  valid/bool/bool$' <(tail -n 2 "$OUT" | head -n 1)
check "heading" test "$(tail -n 3 "$OUT" | head -n 1)" = "slowest tests:"

begin "-slowest larger than the run lists every test that ran"
run ./specprobe test -decoder=./dec -run 'valid/array/empty,valid/bool/bool' -skip valid/bool/bool \
  -slowest 10
check "one test listed" test "$(sed -n '/^slowest tests:$/,$p' "$OUT" | wc -l)" -eq 2

for args in "-slowest=-1:invalid value for -slowest: -1 (must be 0 or more)" \
  "-slowest 3 -json:-slowest does not support -json" \
  "-slowest 3 -script:-slowest does not support -script" \
  "-diff -json:-diff does not support -json" \
  "-diff -script:-diff does not support -script"; do
  begin "refused: ${args%%:*}"
  eval "sp test -decoder=a ${args%%:*}"
  expect_fatal "${args#*:}"
done

begin "-slowest 0 goes with -json"
run ./specprobe "${FIXED[@]}" -json -v -slowest 0
expect_golden_json report-json.txt -slowest 0

# ---- -diff -------------------------------------------------------------------

begin "-diff: valid and encoder tests"
run ./specprobe test -decoder=./dec -encoder=./enc -run 'valid/bool/bool,encoder/bool/bool' -color=never -diff
expect_status 1
save_stdout diff
expect_stdout_contains "     diff (want → output):
       --- want
       +++ output
       @@ -1,4 +1,4 @@
        {
          \"f\": {\"type\": \"bool\", \"value\": \"false\"},
       -  \"t\": {\"type\": \"bool\", \"value\": \"true\"}
       +  \"t\": {\"type\": \"bool\", \"value\": \"false\"}
        }

FAIL encoder/bool/bool (encoder)"
expect_stdout_contains "     diff (want → output):
       --- want
       +++ output
       @@ -1,2 +1,2 @@
        f = false
       -t = true
       +t = false

specprobe"
run ./specprobe test -decoder=./dec -encoder=./enc -run 'valid/bool/bool,encoder/bool/bool' -color=never
check "without -diff the blocks are all that differs" \
  cmp -s <(awk '/^     diff \(want/ { skip = 1 } skip && /^$/ { skip = 0; next } !skip' \
  "$WORK/diff" | normalise) <(normalise "$OUT")

begin "-diff marks only what fails the test; an encoder's TOML that does not read is shown as written"
# The decoder writes one offset as +00:00 instead of Z (equal) and moves
# another time by a second; the encoder drops the seconds, which a 1.0.0 run
# refuses.
run ./specprobe test \
  -decoder "$E2E_DIR/fake/rewrite.sh s/T07:32:00Z/T07:32:00+00:00/;s/00:32:00-07:00/00:32:01-07:00/ $TOML_DECODER" \
  -encoder "$E2E_DIR/fake/rewrite.sh s/07:32:00/07:32/ $TOML_ENCODER" \
  -run 'valid/spec-1.0.0/offset-date-time-0,encoder/spec-1.0.0/local-time-0' -color=never -diff
expect_status 1
expect_stdout_contains '       @@ -1,5 +1,5 @@
        {
          "odt1": {"type": "datetime", "value": "1979-05-27T07:32:00Z"},
       -  "odt2": {"type": "datetime", "value": "1979-05-27T00:32:00-07:00"},
       +  "odt2": {"type": "datetime", "value": "1979-05-27T00:32:01-07:00"},'
expect_stdout_contains '       @@ -1,2 +1,2 @@
       -lt1 = 07:32:00
       +lt1 = 07:32
        lt2 = 00:32:00.999999'

begin "-diff leaves invalid tests and non-JSON output alone"
run ./specprobe test -decoder=./bytes-dec -run 'valid/bool/bool,invalid/bool/just-t' -diff
save_normalised diff-none
run ./specprobe test -decoder=./bytes-dec -run 'valid/bool/bool,invalid/bool/just-t'
expect_normalised diff-none

# ---- help ----------------------------------------------------------------------

begin "test help lists the extras after the other flags"
sp test -h
for flag in -junit -progress -slowest -diff; do
  check "$flag after -color" awk -v f="    $flag " \
    'index($0, "    -color ") == 1 { c = 1 } index($0, f) == 1 && c { found = 1 } END { exit !found }' "$OUT"
done
