# What a run holds and what it writes: answers too big to judge, write
# errors on standard output, closed standard descriptors, leftover expected
# errors and report files replaced only when complete. Sourced by run.sh.

FAKE=$E2E_DIR/fake
BUDGET_TESTS='valid/bool/*,valid/array/empty'

# Runs specprobe with standard output on $1 (a path, or "closed") and
# standard error kept as usual.
sp_stdout_to() {
  local target=$1
  shift
  status=0
  if [[ $target == closed ]]; then
    (cd "$WORK" && "$SPECPROBE" "$@") >&- 2>"$ERR" || status=$?
  else
    (cd "$WORK" && "$SPECPROBE" "$@") >"$target" 2>"$ERR" || status=$?
  fi
  : >"$OUT"
}

begin "answers too big to judge fail the test without being parsed"
# 400000 empty objects: 1.2 MB, over the byte limit; 200000: 600 KB, over
# the value limit.
for shape in "400000:output too large to judge: 1200005 bytes, limit 1048576" \
  "200000:output too large to judge: more than 100000 values"; do
  sp test -json -decoder="$FAKE/many-values.sh ${shape%%:*}" -run "$BUDGET_TESTS"
  expect_status 1
  expect_stderr_empty
  check "every valid test fails with: ${shape#*:}" python3 -I -c '
import json, sys
report = json.load(open(sys.argv[1]))
assert report["failed_valid"] == 2 and len(report["tests"]) == 2, report["failed_valid"]
for t in report["tests"]:
    assert t["failure"] == sys.argv[2], t["failure"]
    # The record keeps the start of the output.
    assert t["output"].startswith("[{},{},"), t["output"][:40]
    assert t["output"].endswith(" more bytes not kept)\n"), t["output"][-60:]
' "$OUT" "${shape#*:}"
done

begin "a report that cannot be written is an error, whatever the command"
DEC="-decoder=$TOML_DECODER"
set -f  # the words of $cmd hold glob patterns for specprobe
for cmd in "test $DEC -run valid/bool/*" "test $DEC -run valid/bool/* -json" \
  "test $DEC -run valid/bool/* -script" "list" "list -json" "version" "help" "help test" \
  "matrix -impl a=$TOML_DECODER -impl b=$TOML_DECODER -run valid/bool/*"; do
  # shellcheck disable=SC2086 # the words of $cmd are the arguments
  sp_stdout_to /dev/full $cmd
  check "$cmd >/dev/full: exit 1, have $status" test "$status" -eq 1
  expect_stderr "specprobe: write standard output: no space left on device"$'\n'
  # shellcheck disable=SC2086
  sp_stdout_to closed $cmd
  check "$cmd >&-: exit 1, have $status" test "$status" -eq 1
  expect_stderr "specprobe: write standard output: bad file descriptor"$'\n'
done
set +f
# Nothing to write is no error: copy writes files only.
sp_stdout_to closed copy copied
expect_status 0
expect_stderr ""

begin "closed standard descriptors are not taken by report files"
sp_stdout_to closed test "$DEC" -run 'valid/bool/*' -junit closed.xml
expect_status 1
check "the JUnit file holds the JUnit document only" python3 -I -c '
import sys, xml.dom.minidom
doc = open(sys.argv[1]).read()
assert doc.startswith("<?xml"), doc[:80]
xml.dom.minidom.parseString(doc)
' "$WORK/closed.xml"
status=0
(cd "$WORK" && "$SPECPROBE" test "$DEC" -run 'valid/bool/*' -junit closed2.xml \
  -progress always >"$OUT" 2>&-) || status=$?
expect_status 0
expect_true "no progress line in the JUnit file" not file_holds "$WORK/closed2.xml" "[1/"
expect_stdout_contains "  valid tests:   1 passed,  0 failed"

begin "expected errors that name no test stop the run before it starts"
printf '{"nope/x": "a", "valid/bool/bool": "b"}' >"$WORK/typo.json"
printf '#!/bin/sh\ntouch ran\nexit 1\n' >"$WORK/budget-mark-dec"
chmod +x "$WORK/budget-mark-dec"
rm -f "$WORK/ran"
sp test -decoder="$WORK/budget-mark-dec" -errors typo.json
expect_fatal "errors didn't match anything: [\"invalid/nope/x\" \"invalid/valid/bool/bool\"]"
expect_true "no program ran" test ! -e "$WORK/ran"

begin "expected errors left over after the run come after every report"
printf '{"array/no-close-01": "a"}' >"$WORK/left.json"
for form in -json -script ""; do
  sp test "$DEC" -run 'valid/bool/*' -errors left.json -junit left.xml $form
  expect_status 1
  expect_stderr "specprobe: errors didn't match anything: [\"invalid/array/no-close-01\"]"$'\n'
  case $form in
    -json) expect_stdout_contains '"passed_valid": 1,' ;;
    -script) expect_stdout_contains "skip=()" ;;
    *) expect_stdout_contains "  valid tests:   1 passed,  0 failed" ;;
  esac
  expect_true "the JUnit file is written ($form)" file_holds "$WORK/left.xml" 'tests="1" failures="0"'
done

begin "an interrupted run keeps the previous JUnit file"
printf 'previous\n' >"$WORK/kept.xml"
status=0
(cd "$WORK" && exec "$SPECPROBE" test -decoder="$FAKE/hostile-hang.sh" -run 'valid/bool/*' \
  -timeout 20s -junit kept.xml >"$OUT" 2>"$ERR") &
sleep 0.5
kill -INT $!
wait $! || status=$?
expect_status 130
expect_true "kept.xml still holds the previous file" file_holds "$WORK/kept.xml" "previous"
left_over=("$WORK"/kept.xml.tmp-*)
expect_true "no temporary file is left: ${left_over[*]}" test "${#left_over[@]}" -eq 0

begin "the matrix reports keep to the budget of the JSON report"
# Every answer carries 20 KiB of NUL bytes on both streams; a record keeps
# 16 KiB of each, which the JSON escaping makes six times longer. Built
# whole, the document and the page of three implementations took 60 MiB
# here and grow with every test; written a test at a time, what the records
# hold.
cat >"$WORK/nul-worker.py" <<'PYEOF'
import json, sys
nul = "\0" * (20 << 10)
for line in sys.stdin:
    req = json.loads(line)
    print(json.dumps({"id": req["id"], "exit": 0, "stdout": nul, "stderr": nul}), flush=True)
PYEOF
nul_impls=()
for impl in a b c; do
  nul_impls+=(-impl "$impl=python3 -I $WORK/nul-worker.py" -worker "$impl=decoder")
done
sp_watched matrix "${nul_impls[@]}" -run 'invalid/a*' -parallel 1 -timeout 20s -json \
  -html nul-page.html
expect_status 0
expect_stderr_empty
check "peak memory ${peak_kb} KB, more than 32 MB" test "$peak_kb" -le $((32 * 1024))
check "the page is written" grep -q '^<!DOCTYPE html>' "$WORK/nul-page.html"
check "the document holds every cut output" python3 -I -c '
import json, sys
doc = json.load(open(sys.argv[1]))
cells = [c for t in doc["tests"] for c in t["results"].values()]
assert len(cells) == 3 * len(doc["tests"]) > 0
for c in cells:
    assert c["output"].startswith("\0" * 16000) and c["stderr"].startswith("\0" * 16000), c["output"][-60:]
' "$OUT"

begin "long -run and -skip patterns are read once, and cut in messages"
# Four patterns of 120 KiB that need more characters than any name has.
long_pattern=$(printf '*?%.0s' $(seq 61440))
rm -f "$WORK/ran"
run timeout 60 "$SPECPROBE" test -decoder="$TOML_DECODER" -run "$long_pattern" \
  -run "$long_pattern" -skip "$long_pattern" -skip "$long_pattern" -run 'valid/bool/*'
expect_status 0
expect_stdout_contains "  valid tests:   1 passed,  0 failed"
sp test -decoder="$TOML_DECODER" -run "[$long_pattern"
expect_fatal "invalid glob pattern \"[$(printf '*?%.0s' $(seq 99))*\"... (122681 more bytes) in -run: syntax error in pattern"
sp test -decoder="$TOML_DECODER" -run "$long_pattern"
expect_status 1
check "the message names the pattern cut: $(wc -c <"$ERR") bytes" test "$(wc -c <"$ERR")" -lt 1000

begin "an -errors file is at most 1 MiB, and long names are cut in messages"
head -c 1048577 /dev/zero | tr '\0' '#' >"$WORK/errors-big.toml"
sp test -decoder="$TOML_DECODER" -errors errors-big.toml
expect_fatal "read errors-big.toml: file is larger than 1048576 bytes"
long_name=$(printf 'x%.0s' $(seq 100000))
printf '{"%s": "a", "table/nope": "b"}' "$long_name" >"$WORK/errors-long.json"
sp test -decoder="$TOML_DECODER" -errors errors-long.json
expect_fatal "errors didn't match anything: [\"invalid/table/nope\" \"invalid/$(printf 'x%.0s' $(seq 192))\"... (99808 more bytes)]"
