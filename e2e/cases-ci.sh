# Cases of what a CI job relies on: time-outs are run again alone before
# they count, the known-failures script marks the ones that remain and
# notices stale skips, a run can take only the failures of an earlier JSON
# report, and the text report says which TOML version ran. Sourced by run.sh.

# A decoder that hangs the first time it is given a document and answers as
# the reference decoder afterwards; the marks go to the directory $1. The
# first run must leave its mark before its time is up: the runs below give
# it a second.
cat >"$WORK/hang-once" <<EOF2
#!/bin/sh
t=\$(mktemp) || exit 2
trap 'rm -f "\$t"' EXIT
cat >"\$t"
mark="\$1/\$(cksum <"\$t" | cut -d' ' -f1)"
if [ ! -e "\$mark" ]; then
  touch "\$mark"
  sleep 3600
fi
"$TOML_DECODER" <"\$t"
EOF2
# A decoder that always hangs; run again (its mark $1 exists), it starts more
# processes, so that the retry can be told from the first run. Like
# hang-once, it needs a second for its mark.
cat >"$WORK/hang-twice" <<'EOF2'
#!/bin/sh
cat >/dev/null
if [ -e "$1" ]; then
  sleep 3600 &
  sleep 3600 &
  sleep 3600 &
fi
touch "$1"
sleep 3600
EOF2
# A decoder that answers every document with an empty table.
printf '#!/bin/sh\ncat >/dev/null\necho "{}"\n' >"$WORK/empty-dec"
chmod +x "$WORK/hang-once" "$WORK/hang-twice" "$WORK/empty-dec"
ln -sf "$SPECPROBE" "$WORK/specprobe"

# ---- time-outs run again alone -------------------------------------------------

begin "tests that timed out pass when run again alone"
rm -rf "$WORK/marks" && mkdir "$WORK/marks"
sp test -decoder="./hang-once $WORK/marks" -run 'valid/bool/bool,invalid/bool/just-t' \
  -color=never -junit retry.xml
expect_status 0
expect_stdout_contains "  valid tests:   1 passed,  0 failed"
expect_stdout_contains "invalid tests:   1 passed,  0 failed
2 tests passed only when run again alone: slow machine?"
check "the JUnit file marks the retries as flaky passes" python3 -c '
import sys, xml.etree.ElementTree as ET
cases = ET.parse(sys.argv[1]).getroot().findall(".//testcase")
assert len(cases) == 2, len(cases)
for c in cases:
    assert c.find("properties/property[@name=\"retried\"]").get("value") == "true"
    assert c.find("failure") is None
    assert c.find("flakyFailure").get("message").startswith("command timed out after 1s;")
' "$WORK/retry.xml"

begin "the JSON report records the retry and the first failure"
rm -rf "$WORK/marks" && mkdir "$WORK/marks"
sp test -decoder="./hang-once $WORK/marks" -run valid/bool/bool -json -v
expect_status 0
check "retried, with the first failure" python3 -c '
import json, sys
r = json.load(open(sys.argv[1]))
assert r["passed_on_retry"] == 1 and r["not_retried"] == 0, r
t = r["tests"][0]
assert t["retried"] is True and t["failure"] == "", t
assert t["first_failure"].startswith("command timed out after 1s;"), t
' "$OUT"

begin "time-outs that stay: failures, and the retries stop after three in a row"
sp test -decoder="$E2E_DIR/fake/hostile-hang.sh" -timeout 100ms -json \
  -run 'valid/bool/bool,valid/array/empty,invalid/bool/just-t,invalid/bool/just-f'
expect_status 1
check "three run again, one not" python3 -c '
import json, sys
r = json.load(open(sys.argv[1]))
assert r["not_retried"] == 1 and r["passed_on_retry"] == 0, r
again = "command timed out after 100ms, and again after 1s when run alone; "
retried = [t for t in r["tests"] if t.get("retried")]
assert len(retried) == 3 and all(t["failure"].startswith(again) for t in retried), retried
left = [t for t in r["tests"] if not t.get("retried")]
assert len(left) == 1 and left[0]["failure"].startswith("command timed out after 100ms; "), left
' "$OUT"

begin "the script marks a time-out, and a hang it skips is not run again"
sp test -decoder="$E2E_DIR/fake/hostile-hang.sh" -timeout 100ms -script \
  -run 'valid/bool/bool,invalid/bool/just-t' -skip 'invalid/bool/just-t'
expect_status 0
expect_stdout_contains $'\t-skip \'valid/bool/bool\' # timed out\n'
save_stdout hang.sh
run bash hang.sh -json -v
expect_status 0
check "both skipped, neither run again" python3 -c '
import json, sys
r = json.load(open(sys.argv[1]))
assert [t["skipped"] for t in r["tests"]] == [True, True], r["tests"]
assert not any(t.get("retried") for t in r["tests"]) and r["not_retried"] == 0, r
' "$OUT"

begin "Ctrl-C while a test runs again ends everything at once"
rm -f "$WORK/hang-twice-mark"
expect_signal_ends_run INT 130 5 test -decoder="$WORK/hang-twice $WORK/hang-twice-mark" \
  -run valid/bool/bool -parallel 1

# A program that needs 2 s for every test, past the default limit: every
# first run times out. The run says why while it goes on, and its retries
# run side by side: 8 tests on 2 slots end within twice 8 x 2 s / 2, where
# retries one at a time took 8 x 1 s / 2 + 8 x 2 s. The verdicts are those
# of a quiet machine: every test passes.
begin "a program that starts slowly: advice on standard error, retries side by side"
start=$(date +%s%N)
sp test -decoder="$E2E_DIR/fake/slow.sh 2 $TOML_DECODER" -parallel 2 -color=never \
  -run 'valid/bool/bool,valid/string/empty,valid/integer/zero,valid/float/zero' \
  -run 'invalid/bool/just-t,invalid/bool/just-f,invalid/bool/almost-true,invalid/bool/almost-false'
elapsed_ms=$((($(date +%s%N) - start) / 1000000))
expect_status 0
expect_stdout_contains "  valid tests:   4 passed,  0 failed"
expect_stdout_contains "invalid tests:   4 passed,  0 failed
8 tests passed only when run again with ten times the limit: too slow for -timeout?"
expect_stderr_contains "specprobe: 6 of the first 6 tests timed out after 1s: the decoder takes 2."
expect_stderr_contains "s to answer an empty document. A program that starts slowly runs far faster as a worker (-worker, see \"specprobe help test\"); or give it more time with -timeout="
expect_stderr_contains "s. The tests that timed out run again at the end, side by side, with ten times the limit."
check "the run took ${elapsed_ms} ms, more than twice 8 x 2 s / 2" test "$elapsed_ms" -lt 16000

# ---- stale skips -----------------------------------------------------------------

begin "-skip-must-err: a -skip that matches no test fails the run after the report"
sp test -decoder="$TOML_DECODER" -run valid/bool/bool -skip 'valid/renamed,invalid/bool/just-*' \
  -skip-must-err
expect_status 1
expect_stdout_contains "  valid tests:   1 passed,  0 failed"
expect_stderr "specprobe: no test of TOML 1.0.0 matches the -skip pattern \"valid/renamed\": with \
-skip-must-err every -skip must match a test (renamed or removed?)"$'\n'
sp test -decoder="$TOML_DECODER" -run valid/bool/bool -skip valid/renamed
expect_status 0
expect_stderr_empty

# ---- -rerun and -brief -------------------------------------------------------------

begin "-rerun runs only the failures of a JSON report"
sp test -decoder=./empty-dec -run 'valid/bool/*,valid/comment/*,invalid/bool/just-t' -json
expect_status 1
save_stdout failed.json
check "records carry their kind and time" python3 -c '
import json, sys
tests = json.load(open(sys.argv[1]))["tests"]
assert tests and all(t["kind"] == t["path"].split("/")[0] for t in tests), tests
assert all(isinstance(t["time_ms"], int) and t["time_ms"] >= 0 for t in tests), tests
' "$WORK/failed.json"
python3 -c '
import json, sys
for t in json.load(open(sys.argv[1]))["tests"]:
    print("PASS " + t["path"])
' "$WORK/failed.json" | sort >"$WORK/failed.names"
sp test -decoder="$TOML_DECODER" -rerun failed.json -v -brief
expect_status 0
check "the failed tests ran again, and only they" \
  cmp -s <(grep '^PASS ' "$OUT" | sort) "$WORK/failed.names"

begin "-rerun refuses a report of another version and a file that is no report"
sp test -decoder="$TOML_DECODER" -rerun failed.json -toml 1.1
expect_fatal "-rerun failed.json: a report of TOML 1.0.0, not of TOML 1.1.0 (-toml 1.0.0 runs that version)"
printf 'FAIL valid/bool/bool\n' >"$WORK/text-report"
sp test -decoder="$TOML_DECODER" -rerun text-report
expect_fatal "-rerun text-report: not a JSON report of specprobe test (not JSON)"

begin "-rerun of a report in which nothing failed: nothing to run, and all is well"
sp test -decoder="$TOML_DECODER" -run valid/bool/bool -json
expect_status 0
save_stdout passed.json
sp test -decoder="$TOML_DECODER" -rerun passed.json
expect_status 0
expect_stdout_empty
expect_stderr "specprobe: -rerun passed.json: no test failed in that run; nothing to run again"$'\n'

begin "-brief: one line per failure, then the summary"
sp test -decoder=./empty-dec -run 'valid/bool/bool,invalid/bool/just-t' -brief -color=never
expect_status 1
check "two lines of failures before the summary" \
  test "$(sed -n '/^specprobe /q;p' "$OUT" | wc -l)" -eq 2
check "a failure and its first line" grep -q '^FAIL valid/bool/bool: [^ ]' "$OUT"
expect_stdout_contains $'FAIL invalid/bool/just-t: Expected an error, but no error was reported.\nspecprobe '
# A heading says what went wrong only with the lines below it.
sp test -decoder="$TOML_DECODER" -encoder="$E2E_DIR/fake/respond.sh a=" -run encoder/bool/bool \
  -brief -color=never
expect_status 1
expect_stdout_contains "FAIL encoder/bool/bool: decode TOML from encoder: line 1"
sp test -decoder="$E2E_DIR/fake/rewrite.sh s/true/false/ $TOML_DECODER" -run valid/bool/bool \
  -brief -color=never
expect_stdout_contains 'FAIL valid/bool/bool: Values for key "t" don'"'"'t match: Expected: true, Your decoder: false'

begin "JUnit: a skipped test says why"
sp test -decoder="$TOML_DECODER" -run 'valid/bool/bool,valid/integer/long' -skip valid/bool/bool \
  -int-as-float -junit skipped.xml
expect_status 0
check "the reasons of the skips" python3 -c '
import sys, xml.etree.ElementTree as ET
cases = {c.get("name"): c for c in ET.parse(sys.argv[1]).getroot().iter("testcase")}
assert cases["valid/bool/bool"].find("skipped").get("message") == "a known failure, listed with -skip"
assert cases["valid/integer/long"].find("skipped").get("message").startswith("left out by -int-as-float")
' "$WORK/skipped.xml"

# ---- what the author could not tell ---------------------------------------------

begin "the summary names the TOML version"
sp test -decoder="$TOML_DECODER -toml=1.1" -toml 1.1 -run valid/bool/bool
expect_status 0
expect_stdout_contains "[no encoder] TOML 1.1.0
"

begin "quotes in a command that cannot start are named as the likely cause"
sp test -decoder="'./my dec'"
expect_fatal "cannot start the decoder \"'./my\": no such file or directory (quotes in -decoder \
are not interpreted: the command is split at white space; put a command that needs quoting in a \
small wrapper script)"

begin "NO_COLOR set and not empty leaves out the help's bold headings"
NO_COLOR=1 sp help test
expect_status 0
expect_stdout_lacks "$ESC"
expect_stdout_contains $'\nFlags:\n'
NO_COLOR= sp help test
expect_stdout_contains "$ESC[1mFlags:$ESC[0m"
NO_COLOR=1 sp
expect_stdout_lacks "$ESC"
