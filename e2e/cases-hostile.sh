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
  expect_stderr_empty
  expect_report "$valid_re" "$invalid_re"
  expect_time_within 2 "$limit"
  expect_memory_within "$memory"
  expect_nothing_left
}

# A program that never answers times out again when run alone: the first
# three tests run again take ten times the limit each, so these runs have a
# limit of 0.1s; the time-outs of the others remain as they were.
TIMED_OUT='^command timed out after 100ms(, and again after 1s when run alone)?; increase -timeout'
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

begin "a decoder that cannot be started stops the run before any test with one error"
sp test -decoder=./no-such-decoder -run "$DECODER_TESTS" -color=never
expect_fatal 'cannot start the decoder "./no-such-decoder": no such file or directory'

begin "copy into a place it cannot write stops with the system's message and keeps what it wrote"
# The invalid tests come first; a file stands where the valid ones go.
rm -rf "$WORK/blocked" && mkdir -p "$WORK/blocked" && : >"$WORK/blocked/valid"
sp copy blocked
expect_fatal "mkdir blocked/valid: Not a directory"
check "what was written before is kept" test -s "$WORK/blocked/invalid/bool/just-t.toml"
