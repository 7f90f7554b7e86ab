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

begin "worker: a worker that answers correctly passes every test, version in every request"
worker_run reject
expect_status 0
expect_stdout_contains "invalid tests:  26 passed,  0 failed"
worker_run reject -toml 1.1
expect_status 0
expect_stdout_contains "invalid tests:  26 passed,  0 failed"

begin "worker: one-shot and worker programs with the same answers give identical reports"
# The process ids differ from run to run, and so does the command line.
report_as() {
  local name=$1
  shift
  sp test -run "$INVALID_FEW,valid/array/*" -parallel 2 -v -v "$@"
  sed -e 's/PID [0-9]*/PID N/' -e 's/^specprobe v.*//' "$OUT" >"$WORK/$name.txt"
}
report_as oneshot -decoder="$E2E_DIR/fake/respond.sh {} rejected 1"
report_as worker -worker decoder -decoder="$WORKER reject"
expect_status 1
expect_true "the reports differ: diff $WORK/oneshot.txt $WORK/worker.txt" \
  cmp -s "$WORK/oneshot.txt" "$WORK/worker.txt"

begin "worker: one that starts slowly is not charged for it"
worker_run slow-start -timeout 1s
expect_status 0
expect_stdout_contains "invalid tests:  26 passed,  0 failed"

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
garbage|20s|the worker's answer is not valid: it is not JSON (parse error at line 1, column 2: syntax error while parsing value - invalid literal; last read: 'th'); the answer was "this is not JSON"; the worker was stopped
wrong-id|20s|the worker's answer is not valid: it has id 4, the request had id 3; the answer was "{\"id\": 4, \"exit\": 1, \"stderr\": \"rejected\"}"; the worker was stopped
flood|20s|the worker's answer is not valid: it is larger than 16 MiB; the worker was stopped
hang-at|500ms|command timed out after 500ms
EOF

begin "worker: the failing test is the one in flight"
worker_run crash-at -v
expect_stdout_contains "FAIL invalid/array/extend-defined-aot"

begin "worker: a worker that ends after some answers is replaced without a failure"
worker_run "exit-after 5"
expect_status 0
expect_stdout_contains "invalid tests:  26 passed,  0 failed"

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
