# Hostile programs under test, interruption and exhausted resources. Sourced
# by run.sh.
#
# Each hostile program runs as the decoder (or the encoder) over real tests
# with a short -timeout. Whatever it does, specprobe must finish the run,
# fail every affected test with a message a library author understands,
# write a JSON report that is valid UTF-8 JSON, stay within the time the
# limit allows and within bounded memory, and leave no process behind.

PY=$(python3 -c 'import sys; print(sys.executable)')
FAKE=$E2E_DIR/fake
DECODER_TESTS='valid/array/a*,valid/bool/*,invalid/bool/just-*,invalid/bool/wrong-case-*'
ENCODER_TESTS='encoder/array/a*,encoder/bool/*'
HOSTILE_LIMIT=0.5  # seconds, the -timeout of every hostile run
HOSTILE_PARALLEL=4

# Checks the JSON report in $OUT: valid UTF-8 JSON, and every record of the
# run failed with a failure text that matches the regular expression given
# for its kind ("" for a kind whose tests must pass).
expect_report() {
  check "report: $1 / $2" "$PY" -I -c '
import json, re, sys
data = open(sys.argv[1], "rb").read()
report = json.loads(data.decode("utf-8"))  # strict: invalid UTF-8 fails here
want = {"valid": sys.argv[2], "encoder": sys.argv[2], "invalid": sys.argv[3]}
assert report["tests"], "no records"
for t in report["tests"]:
    kind = t["path"].split("/")[0]
    if want[kind] == "":
        assert t["failure"] == "", (t["path"], t["failure"][:300])
    else:
        assert re.search(want[kind], t["failure"]), (t["path"], t["failure"][:300])
' "$OUT" "$1" "$2"
}

# Rounds of tests the run needs at its parallelism, times the limit, plus a
# margin for starting processes on a busy machine; a test that timed out and
# ran again alone (the JSON report in $OUT marks it) adds ten times the limit.
expect_time_within() {
  local rounds=$1 limit=$2 margin=3 retried
  retried=$("$PY" -I -c '
import json, sys
print(sum(1 for t in json.load(open(sys.argv[1]))["tests"] if t.get("retried")))' "$OUT" 2>/dev/null)
  rounds=$((rounds + 10 * ${retried:-0}))
  check "took ${took}s for $rounds rounds of ${limit}s" \
    "$PY" -I -c 'import sys; sys.exit(float(sys.argv[1]) > float(sys.argv[2]) * float(sys.argv[3]) + float(sys.argv[4]))' \
    "$took" "$rounds" "$limit" "$margin"
}

expect_memory_within() {
  check "peak memory ${peak_kb} KB, more than $1 MB" test "$peak_kb" -le $(($1 * 1024))
}

# hostile NAME ROLE "PROGRAM ARGS" VALID-RE INVALID-RE [MEMORY-MB [LIMIT]]
# ROLE is decoder or encoder; for an encoder INVALID-RE is not used. LIMIT
# (seconds) is for programs that need time to print what they print.
hostile() {
  local name=$1 role=$2 program=$3 valid_re=$4 invalid_re=$5 memory=${6:-200}
  local limit=${7:-$HOSTILE_LIMIT}
  begin "hostile $role: $name"
  if [[ $role == decoder ]]; then
    sp_watched test -json -decoder="$FAKE/$program" -run "$DECODER_TESTS" \
      -timeout "${limit}s" -parallel "$HOSTILE_PARALLEL"
  else
    sp_watched test -json -decoder="$TOML_DECODER" -encoder="$FAKE/$program" \
      -run "$ENCODER_TESTS" -timeout "${limit}s" -parallel "$HOSTILE_PARALLEL"
  fi
  [[ -z $valid_re && -z $invalid_re ]] && expect_status 0 || expect_status 1
  # Time-outs that pile up are said, with advice; nothing else is.
  check "standard error holds more than the advice on time-outs" \
    test -z "$(grep -v '^specprobe: [0-9]* of the first [0-9]* tests timed out after ' "$ERR")"
  expect_report "$valid_re" "$invalid_re"
  expect_time_within 2 "$limit"
  expect_memory_within "$memory"
  expect_nothing_left
}

# A program that never answers times out again when run again: the first
# three tests run again take ten times the limit each, so these runs have a
# limit of 0.1s; the time-outs of the others remain as they were. Every test
# times out, so the retries run side by side.
TIMED_OUT='^command timed out after 100ms(, and again after 1s when run (alone|again))?; increase -timeout'
NOT_REJECTED='^Expected an error, but no error was reported\.$'
FLOODED='^(output of ".*hostile-flood.sh" exceeded 16 MiB; the program was stopped|command timed out after 500ms)'

hostile "never exits" decoder hostile-hang.sh "$TIMED_OUT" "$TIMED_OUT" 200 0.1
hostile "never exits" encoder hostile-hang.sh "$TIMED_OUT" "" 200 0.1
# Past the limit also when run again alone with ten times as much.
hostile "answers just past the limit" decoder "hostile-late.sh 1.2" "$TIMED_OUT" "$TIMED_OUT" 200 0.1
hostile "exits at once without reading" decoder hostile-no-read.sh \
  '^decode JSON output from parser:\n  parse error .*unexpected end of input' "$NOT_REJECTED"
hostile "exits at once without reading" encoder hostile-no-read.sh \
  '^stdout is empty$|^Could not find key' ""
# A flood holds up to 16 MiB per stream of each running program.
hostile "floods standard output" decoder hostile-flood.sh "$FLOODED" "$FLOODED" 600
hostile "floods standard error" decoder "hostile-flood.sh stderr" "$FLOODED" "$FLOODED" 600
hostile "floods standard output" encoder hostile-flood.sh "$FLOODED" "" 600
hostile "prints one enormous line" decoder hostile-long-line.sh \
  '^output too large to judge: 6000001 bytes, limit 1048576$' "$NOT_REJECTED" 400 10
hostile "prints one enormous line" encoder hostile-long-line.sh \
  '^output too large to judge: 6000001 bytes' "" 400 10
hostile "prints arrays nested a million deep" decoder "hostile-deep.sh json-array" \
  '^output too large to judge: 2000001 bytes' "$NOT_REJECTED" 600 10
hostile "prints tables nested a million deep" decoder "hostile-deep.sh json-object" \
  '^output too large to judge: 6000003 bytes' "$NOT_REJECTED" 600 10
hostile "prints TOML arrays nested a million deep" encoder "hostile-deep.sh toml-array" \
  '^output too large to judge: 2000005 bytes' "" 600 10
hostile "prints TOML tables nested a million deep" encoder "hostile-deep.sh toml-table" \
  '^output too large to judge: 4000006 bytes' "" 600 10
hostile "prints invalid UTF-8 and NUL bytes" decoder hostile-bytes.sh \
  '^decode JSON output from parser:' "$NOT_REJECTED"
# Exit 1 with the bytes on standard error: the invalid tests pass.
hostile "prints invalid UTF-8 and NUL bytes on standard error" decoder "hostile-bytes.sh stderr" \
  '\nExit 1$' ""
hostile "dies by SIGSEGV" decoder "hostile-signal.sh SEGV" \
  '^signal: segmentation fault' '^signal: segmentation fault'
hostile "dies by SIGKILL" decoder "hostile-signal.sh KILL" '^signal: killed$' '^signal: killed$'
hostile "leaves a grandchild holding the pipes" decoder hostile-grandchild.sh \
  '^(Could not find key|Key "" )' "$NOT_REJECTED"
hostile "leaves processes in sessions of their own" decoder hostile-setsid.sh \
  '^(Could not find key|Key "" )' "$NOT_REJECTED"

begin "hostile: the bytes reach the JSON report as U+FFFD"
sp test -json -v -decoder="$FAKE/hostile-bytes.sh" -run valid/bool/bool
check "output with replacement characters" "$PY" -I -c '
import json, sys
t = json.load(open(sys.argv[1], encoding="utf-8"))["tests"][0]
assert t["output"] == "\ufffd\ufffd\x00{\"a\": {\"type\": \"string\", \"value\": \"\ufffd\x00\ufffd\ufffd\ufffd\"}}\ufffd\x00\n", repr(t["output"])
' "$OUT"

# Whatever -color says, what a program prints never drives the terminal in
# the text report: controls are shown escaped. The JSON report keeps the
# text exact.
begin "hostile: terminal controls are shown escaped in the text report"
TERMINAL_SHOWN='\x1b]0;pwned\a\x1b]52;c;cHduZWQ=\a\x1b[2J\rX\u009b31m\x7f\u202eevil'
expect_no_controls() {
  check "$1: no control reached the text report" "$PY" -I -c '
import re, sys
data = open(sys.argv[1], "rb").read().decode("utf-8")  # strict: a stray byte fails here
bad = re.findall("[\x00-\x08\x0b-\x1f\x7f-\x9f\u061c\u200e\u200f\u202a-\u202e\u2066-\u2069]", data)
assert not bad, bad[:5]' "$OUT"
}
for color in never always; do
  sp test -decoder="$PY -I $FAKE/terminal-controls.py" -run 'valid/bool/bool,invalid/bool/just-t' \
    -color=$color -v -v -timeout 20s
  expect_status 1
  [[ $color == never ]] && expect_no_controls "-color=never"
  expect_stdout_contains "$TERMINAL_SHOWN\\xff"
done
sp test -decoder="$PY -I $FAKE/terminal-controls.py --worker" -worker=decoder -color=never -timeout 20s \
  -run 'valid/bool/bool,invalid/bool/just-t'
expect_status 1
expect_no_controls "a worker's answers and its stray standard error"
expect_stdout_contains "stray $TERMINAL_SHOWN"
sp test -json -decoder="$PY -I $FAKE/terminal-controls.py" -run invalid/bool/just-t -timeout 20s
check "the JSON report keeps the text exact" "$PY" -I -c '
import json, sys
t = json.load(open(sys.argv[1], encoding="utf-8"))["tests"][0]
assert t["output"].startswith("\x1b]0;pwned\x07\x1b]52;c;cHduZWQ=\x07\x1b[2J\rX\x9b31m\x7f\u202eevil\ufffd"), repr(t["output"])
' "$OUT"

# ---- interruption ------------------------------------------------------------

# A run of hanging decoders: once the four programs run (each a shell and
# its sleep), the signal must end them all and specprobe at once, with 128 +
# signal.
for sig_want in INT:130 TERM:143; do
  begin "interrupted by SIG${sig_want%:*}"
  expect_signal_ends_run "${sig_want%:*}" "${sig_want#*:}" 9 test -decoder="$FAKE/hostile-hang.sh" \
    -timeout 60s -parallel 4 -run "$DECODER_TESTS"
done

begin "a signal ignored from the start stays ignored"
(cd "$WORK" && exec env --ignore-signal=HUP "$SPECPROBE" test -decoder="$FAKE/hostile-late.sh 0.3" \
  -timeout 60s -run 'valid/bool/*') >"$OUT" 2>"$ERR" &
pid=$!
sleep 0.15
kill -HUP "$pid"
status=0
wait "$pid" || status=$?
expect_status 1
expect_stdout_contains "valid tests:   0 passed,  1 failed"

# ---- exhausted resources -----------------------------------------------------

begin "a tiny open-file limit is a run error, not the decoder's failure"
run bash -c "ulimit -n 9 && exec '$SPECPROBE' test -decoder='$TOML_DECODER' -run '$DECODER_TESTS' -parallel 4"
expect_fatal "the open-file limit (9) leaves no room to run a program; raise it with ulimit -n"

# Runs specprobe with ARGS in $SLOTS (made by slots_dir) and takes its
# process slots away for a moment: once the program under test has created
# $SLOTS/go, specprobe's process limit drops to one process, the program is
# told to go on ($SLOTS/full), and after HOLD seconds ("end": when specprobe
# exits) the limit is back. As root, specprobe runs as nobody, since root is
# not held to the process limit (and the limit is changed as nobody too: root
# may lack the right to change another user's limits).
#   without_process_slots HOLD ARGS...
slots_dir() {
  SLOTS=$(mktemp -d "${TMPDIR:-/tmp}/specprobe-slots.XXXXXX")
  chmod 777 "$SLOTS"
}
as_user=()
[[ $(id -u) -eq 0 ]] && as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
without_process_slots() {
  local hold=$1 i soft
  shift
  (cd "$SLOTS" && exec "${as_user[@]}" "$SPECPROBE" "$@") >"$OUT" 2>"$ERR" &
  local pid=$!
  for ((i = 0; i < 400; i++)); do
    [[ -e $SLOTS/go ]] && break
    sleep 0.05
  done
  soft=$("${as_user[@]}" prlimit --pid "$pid" --nproc --output SOFT --noheadings)
  "${as_user[@]}" prlimit --pid "$pid" --nproc=1:
  : >"$SLOTS/full"
  if [[ $hold != end ]]; then
    sleep "$hold"
    "${as_user[@]}" prlimit --pid "$pid" --nproc="${soft// /}":
  fi
  status=0
  wait "$pid" || status=$?
  rm -rf "$SLOTS"
}

# The programs must be reachable for the user that runs them.
slots_py=$PY
"${as_user[@]}" test -x "$slots_py" || slots_py=/usr/bin/python3
if "${as_user[@]}" test -x "$SPECPROBE" -a -x "$slots_py" -a -r "$FAKE/worker.py" \
  -a -x "$FAKE/hold-slots.sh"; then
  begin "a moment without process slots holds the run up and fails no test"
  slots_dir
  without_process_slots 1 test -run 'invalid/array/*' -parallel 1 -color=never \
    -decoder="$FAKE/hold-slots.sh $SLOTS"
  expect_status 0
  expect_stdout_contains "invalid tests:  26 passed,  0 failed"
  # A worker that ends after the marked answer needs a replacement then.
  slots_dir
  without_process_slots 1 test -run 'invalid/array/*' -parallel 1 -color=never \
    -worker decoder -decoder="$slots_py $FAKE/worker.py slots-at $SLOTS"
  expect_status 0
  expect_stdout_contains "invalid tests:  26 passed,  0 failed"

  begin "no process slots for long stops the run with the results so far"
  slots_dir
  without_process_slots end test -run 'invalid/array/*' -parallel 1 -color=never \
    -decoder="$FAKE/hold-slots.sh $SLOTS"
  expect_status 1
  expect_stdout_contains "invalid tests:   3 passed,  0 failed"
  expect_stderr "specprobe: cannot start the decoder \"$FAKE/hold-slots.sh\": resource temporarily unavailable"$'\n'
else
  echo "note: skipped the cases without process slots: nobody cannot run $SPECPROBE" >&2
fi

begin "the open-file limit counts a slot's decoder and encoder workers together"
# A slot keeps its decoder worker while it runs its encoder worker.
run bash -c "ulimit -n 256 && exec '$SPECPROBE' test -parallel 500 -color=never -run 'valid/*,encoder/*' \
  -worker decoder,encoder -decoder='$TOML_DECODER -worker' -encoder='$TOML_ENCODER -worker'"
expect_status 0
expect_stderr_contains "specprobe: -parallel 500 lowered to "
expect_stdout_contains "encoder tests: 205 passed,  0 failed"

begin "a decoder that cannot be started stops the run before any test with one error"
sp test -decoder=./no-such-decoder -run "$DECODER_TESTS" -color=never
expect_fatal 'cannot start the decoder "./no-such-decoder": no such file or directory'

begin "copy into a place it cannot write stops with the system's message and keeps what it wrote"
# The invalid tests come first; a file stands where the valid ones go.
rm -rf "$WORK/blocked" && mkdir -p "$WORK/blocked" && : >"$WORK/blocked/valid"
sp copy blocked
expect_fatal "mkdir blocked/valid: Not a directory"
check "what was written before is kept" test -s "$WORK/blocked/invalid/bool/just-t.toml"
