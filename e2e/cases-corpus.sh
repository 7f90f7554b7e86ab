# The whole corpus against our reference decoder and encoder (both TOML
# versions, zero failures), and against the tomllib example decoder, an
# independent reader of TOML 1.0.0. Each is run once per test and as a
# worker; both runs must give the same JSON report. Sourced by run.sh.

# The JSON report of the last run without what differs between two runs of
# the same answers (process ids, the command lines), into $WORK/$1.json.
json_report_as() {
  python3 - "$OUT" "$WORK/$1.json" <<'EOF'
import json, sys
report = json.load(open(sys.argv[1]))
for key in ("flags", "decoder", "encoder"):
    report.pop(key, None)
for t in report["tests"]:
    t.pop("pid")
json.dump(report, open(sys.argv[2], "w"), indent=1)
EOF
}

# The last run's JSON report passed this many valid, encoder and invalid
# tests, and failed none.
expect_passed() {
  expect_true "tallies: want $* passed" python3 -c '
import json, sys
r = json.load(open(sys.argv[1]))
have = [r["passed_valid"], r["passed_encoder"], r["passed_invalid"],
        r["failed_valid"] + r["failed_encoder"] + r["failed_invalid"]]
sys.exit(have != [int(n) for n in sys.argv[2:]] + [0])' "$OUT" "$@"
}

same_json_reports() {
  expect_true "the JSON reports differ: diff $WORK/oneshot.json $WORK/worker.json" \
    cmp -s "$WORK/oneshot.json" "$WORK/worker.json"
}

for v in 1.0.0 1.1.0; do
  begin "reference programs pass every test of TOML $v, once per test and as workers"
  case $v in
    1.0.0) valid=205 invalid=473 ;;
    1.1.0) valid=214 invalid=466 ;;
  esac
  sp test -toml "$v" -timeout 20s -json -decoder="$TOML_DECODER -toml=$v" -encoder="$TOML_ENCODER -toml=$v"
  expect_status 0
  expect_passed "$valid" "$valid" "$invalid"
  json_report_as oneshot
  sp test -toml "$v" -timeout 20s -json -worker decoder,encoder \
    -decoder="$TOML_DECODER -worker" -encoder="$TOML_ENCODER -worker"
  expect_status 0
  json_report_as worker
  same_json_reports

  # -int-as-float says that a program cannot tell 1 from 1.0; it must never
  # make a right answer wrong. It skips the test of 64-bit integers.
  begin "reference programs pass every test of TOML $v with -int-as-float"
  sp test -toml "$v" -timeout 20s -json -v -int-as-float -decoder="$TOML_DECODER -toml=$v" \
    -encoder="$TOML_ENCODER -toml=$v"
  expect_status 0
  expect_passed "$((valid - 1))" "$valid" "$invalid"
done

# tomllib agrees with every verdict of TOML 1.0.0; a test it disagrees with
# must be looked at against the specification and then fixed or listed here
# with the reason (none is listed today).
# The interpreter is called by its own path: a version manager's "python3"
# may be a script that costs a second per start.
if python=$(python3 -c 'import sys, tomllib; print(sys.executable)' 2>/dev/null); then
  begin "tomllib example decoder passes every test of TOML 1.0.0, once per test and as a worker"
  sp test -toml 1.0.0 -timeout 60s -json -decoder="$python -I $REPO_DIR/examples/tomllib_decoder.py"
  expect_status 0
  expect_passed 205 0 473
  json_report_as oneshot
  sp test -toml 1.0.0 -timeout 60s -json -worker decoder \
    -decoder="$python -I $REPO_DIR/examples/tomllib_decoder.py --worker"
  expect_status 0
  json_report_as worker
  same_json_reports
fi

