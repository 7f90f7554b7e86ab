# Worker mode: programs under test that are started once and answer one
# request per line. The fake worker (fake/worker.py) answers every request
# as its mode says; each case runs a few invalid tests with -parallel 1, so
# that one worker sees the requests in list order. Sourced by run.sh.

PY=$(python3 -c 'import sys; print(sys.executable)')
WORKER="$PY $E2E_DIR/fake/worker.py"
INVALID_FEW='invalid/array/*'  # 26 tests of TOML 1.0.0

# Runs the invalid tests of $INVALID_FEW with the fake worker in mode $1.
worker_run() {
  local mode=$1
  shift
  sp test -run "$INVALID_FEW" -parallel 1 -color=never -worker decoder -decoder="$WORKER $mode" "$@"
}

# Workers that never answer their first request take the start-up allowance
# (10 s) before that shows. That run goes on in the background while the
# cases below run, and is checked at the end of this file.
(cd "$WORK" && exec "$SPECPROBE" test -run "$INVALID_FEW" -parallel 2 -timeout 200ms -color=never \
  -worker decoder -decoder="$WORKER no-flush") >"$WORK/no-flush.out" 2>"$WORK/no-flush.err" &
no_flush_pid=$!
# The same in a matrix: the message names the implementation.
(cd "$WORK" && exec "$SPECPROBE" matrix -run "$INVALID_FEW" -parallel 2 -timeout 200ms \
  -impl "ref=$TOML_DECODER" -impl "js=$WORKER no-flush" -worker js=decoder) \
  >"$WORK/no-flush-matrix.out" 2>"$WORK/no-flush-matrix.err" &
no_flush_matrix_pid=$!

begin "worker: a worker that answers correctly passes every test, version in every request"
worker_run reject
expect_status 0
expect_stdout_contains "invalid tests:  26 passed,  0 failed"
worker_run reject -toml 1.1
expect_status 0
expect_stdout_contains "invalid tests:  26 passed,  0 failed"

# The process ids differ from run to run, and so does the command line.
report_as() {
  local name=$1 tests=$2
  shift 2
  sp test -run "$tests" -parallel 2 -v -v "$@"
  sed -e 's/PID [0-9]*/PID N/' -e 's/^specprobe v.*//' "$OUT" >"$WORK/$name.txt"
}
expect_same_reports() {
  expect_true "the reports differ: diff $WORK/oneshot.txt $WORK/worker.txt" \
    cmp -s "$WORK/oneshot.txt" "$WORK/worker.txt"
}

begin "worker: one-shot and worker programs with the same answers give identical reports"
report_as oneshot "$INVALID_FEW,valid/array/*" -decoder="$E2E_DIR/fake/respond.sh {} rejected 1"
report_as worker "$INVALID_FEW,valid/array/*" -worker decoder -decoder="$WORKER reject"
expect_status 1
expect_same_reports

begin "worker: bytes that are not UTF-8, escaped as lone surrogates, are the program's bytes"
report_as oneshot 'invalid/encoding/*' -decoder="$E2E_DIR/fake/reject-echo.sh"
expect_status 0
report_as worker 'invalid/encoding/*' -worker decoder -decoder="$WORKER echo-stderr"
expect_status 0
expect_same_reports

begin "worker: the output limit is for each text, not for the escaped answer"
# 3 MiB of control characters take 18 MiB escaped.
sp test -run invalid/array/double-comma-01 -worker decoder -decoder="$WORKER big-stderr 3"
expect_status 0
expect_stdout_contains "invalid tests:   1 passed,  0 failed"

begin "worker: one that starts slowly is not charged for it"
# It sleeps 1.5 s before it reads its first request. A test's time runs from
# the moment the worker takes the request to its answer.
worker_run slow-start -timeout 1s -slowest 1 -junit "$WORK/slow-start.xml"
expect_status 0
expect_stdout_contains "invalid tests:  26 passed,  0 failed"
check "the slowest test took the start-up time" \
  awk '/^slowest tests:/ { getline; found = 1; exit !($1 + 0 < 1.5) } END { if (!found) exit 1 }' "$OUT"
check "a test's JUnit time holds the start-up time" "$PY" -I -c '
import sys, xml.etree.ElementTree as ET
times = [float(t.get("time")) for t in ET.parse(sys.argv[1]).iter("testcase")]
assert len(times) == 26 and max(times) < 1.5, max(times)
' "$WORK/slow-start.xml"

# Each fault fails the test in flight (invalid/array/extend-defined-aot, the
# 3rd) with a clear text; a new worker takes the next test.
while IFS='|' read -r mode timeout want; do
  begin "worker: $mode fails one test and the run goes on"
  worker_run "$mode" -v -v -timeout "$timeout"
  expect_status 1
  expect_stdout_contains "invalid tests:  25 passed,  1 failed"
  expect_stdout_contains "$want"
done <<'EOF'
crash-at|20s|the worker ended before it answered: signal: segmentation fault
garbage|20s|the worker's answer is not valid: it is not JSON (at byte 2: invalid literal); the answer was "this is not JSON"; the worker was stopped
wrong-id|20s|the worker's answer is not valid: it has id 4, the request had id 3; the answer was "{\"id\": 4, \"exit\": 1, \"stderr\": \"rejected\"}"; the worker was stopped
flood|20s|the worker's answer is not valid: its "stderr" is larger than 16 MiB; the worker was stopped
hang-at|500ms|command timed out after 500ms
EOF

begin "worker: the failing test is the one in flight"
worker_run crash-at -v
expect_stdout_contains "FAIL invalid/array/extend-defined-aot"

begin "worker: a worker that ends after some answers is replaced without a failure"
worker_run "exit-after 5"
expect_status 0
expect_stdout_contains "invalid tests:  26 passed,  0 failed"
# The next request is sent before the worker ends, which it never reads:
# however the worker ends, that request goes to a new one.
for mode in recycle-log recycle-crash; do
  worker_run "$mode 8"
  expect_status 0
  expect_stdout_contains "invalid tests:  26 passed,  0 failed"
done

begin "worker: output nobody asked for fails the next test sent to that worker, and only that"
# After the marked (3rd) answer the worker sends a second line: the same
# answer again, or an answer to the 4th request before that request came.
for mode in extra-at early-at; do
  worker_run "$mode" -v
  expect_status 1
  expect_stdout_contains "invalid tests:  25 passed,  1 failed"
  expect_stdout_contains "FAIL invalid/array/extending-table"
  expect_stdout_contains "the worker wrote on standard output when no request was waiting: "
done

begin "worker: at the end of the run a worker's input closes and it may finish"
rm -f "$WORK/at-exit"
worker_run "at-exit $WORK/at-exit"
expect_status 0
check "the worker did not get to write its file on the way out" test -s "$WORK/at-exit"

begin "worker: standard error outside the answers goes with the next failure"
worker_run chatty -v -v
expect_status 1
expect_stdout_contains $'     The worker wrote on standard error:\n     note 1\n     note 2\n     note 3\n'
expect_stdout_lacks "note 4"

begin "worker: a worker that cannot be started stops the run with one error"
sp test -run "$INVALID_FEW" -worker decoder -decoder=./no-such-worker
expect_fatal 'cannot start the decoder "./no-such-worker": no such file or directory'

begin "worker: -worker values"
sp test -worker decodr -decoder=x
expect_fatal 'invalid value for -worker: "decodr" (want decoder, encoder or decoder,encoder)'
sp test -worker encoder -decoder=x
expect_fatal "-worker encoder needs -encoder"

begin "worker: the TOML version reaches programs run once per test"
sp test -run 'invalid/array/double-comma-01' -toml 1.1 -v -v -decoder="$E2E_DIR/fake/print-version.sh"
expect_status 0
expect_stdout_contains 'version 1.1.0'

begin "worker: workers that never answer their first request stop the run"
# Started at the top of this file: two workers, each given its first request
# and never flushing the answer.
status=0
wait "$no_flush_pid" || status=$?
cp "$WORK/no-flush.out" "$OUT"
cp "$WORK/no-flush.err" "$ERR"
first_request='the decoder did not answer its first request within 10.2s; it may not be a worker, or not flush its answers'
expect_status 1
expect_stdout_contains "invalid tests:   0 passed,  2 failed"
expect_stdout_contains "$first_request"
expect_stderr "specprobe: $first_request"$'\n'
status=0
wait "$no_flush_matrix_pid" || status=$?
cp "$WORK/no-flush-matrix.out" "$OUT"
cp "$WORK/no-flush-matrix.err" "$ERR"
expect_status 1
expect_stderr "specprobe: -impl \"js\": $first_request"$'\n'
