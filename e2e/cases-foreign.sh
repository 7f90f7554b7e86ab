# Files that someone else made: a directory of tests (-corpus), another
# job's report (-from, -rerun) and a report path (-junit, -html). Whatever
# they hold, specprobe must not crash, leak a file from outside the
# directory, open what is not a file, fill memory or hang, and it says
# plainly what it refused or left out. Sourced by run.sh.

FO_FAKE=$E2E_DIR/fake
# A decoder that leaves a mark when it runs at all.
cat >"$WORK/fo-mark-dec" <<EOF
#!/bin/sh
touch "$WORK/fo-ran"
exec "$TOML_DECODER"
EOF
chmod +x "$WORK/fo-mark-dec"
fo_no_program_ran() { check "a program ran" test ! -e "$WORK/fo-ran"; }

# A directory of tests: fo_corpus DIR; then fo_put DIR/REL CONTENT.
fo_corpus() { rm -rf "${WORK:?}/$1"; mkdir -p "$WORK/$1/valid" "$WORK/$1/invalid"; }
fo_put() { mkdir -p "$(dirname "$WORK/$1")"; printf '%s' "$2" >"$WORK/$1"; }
fo_valid() {
  fo_put "$1.toml" $'a = 1\n'
  fo_put "$1.json" '{"a": {"type": "integer", "value": "1"}}'
}

# ---- what a directory holds is checked before the run ---------------------------------

begin "foreign: a description nested 250000 deep is refused by name, not a crash"
fo_corpus deep
fo_put deep/valid/d.toml $'a = 1\n'
python3 -c 'import sys; n = 250000; sys.stdout.write("{\"a\": " + "[" * n + "]" * n + "}")' \
  >"$WORK/deep/valid/d.json"
for cmd in "test -decoder ./fo-mark-dec" "matrix -impl x=./fo-mark-dec"; do
  sp ${cmd} -corpus deep
  expect_fatal "-corpus: deep/valid/d.json: nested more than 1000 levels deep: answers are judged to that depth, so no decoder can pass it"
done
fo_no_program_ran

begin "foreign: expectation files that the judge cannot read are refused with file and place"
fo_corpus expect
fo_valid expect/valid/ok
fo_put expect/valid/date.toml $'d = 1979-05-27\n'
fo_put expect/valid/date.json '{"d": {"type": "date", "value": "1979-05-27"}}'
sp test -corpus expect -decoder ./fo-mark-dec
expect_fatal "-corpus: expect/valid/date.json: at key \"d\": unknown type \"date\" (the types are string, integer, float, bool, datetime, datetime-local, date-local, time-local)"
fo_put expect/valid/date.json '{"d": [{"type": "integer", "value": "1.5"}]}'
sp test -corpus expect -decoder ./fo-mark-dec
expect_fatal "-corpus: expect/valid/date.json: at key \"d[0]\": the value \"1.5\" does not read as integer"
fo_no_program_ran

begin "foreign: a link that leads outside the directory is refused, by list too"
fo_corpus leak
printf 'the secret\n' >"$WORK/fo-secret"
ln -s "$WORK/fo-secret" "$WORK/leak/valid/leak.toml"
fo_put leak/valid/leak.json '{}'
for cmd in "test -decoder ./fo-mark-dec" "list" "matrix -impl x=./fo-mark-dec"; do
  sp ${cmd} -corpus leak
  expect_fatal "-corpus: leak/valid/leak.toml: a symbolic link that leads outside leak"
done
fo_no_program_ran
# Inside the directory a link is fine.
rm "$WORK/leak/valid/leak.toml"
fo_put leak/valid/real.toml $'a = 1\n'
ln -s real.toml "$WORK/leak/valid/leak.toml"
sp test -corpus leak -decoder "$TOML_DECODER" -json -v
expect_status 1
expect_stdout_lacks 'the secret'

begin "foreign: a FIFO named like a test is never opened, and its writer keeps waiting"
fo_corpus fifo
fo_valid fifo/valid/ok
mkfifo "$WORK/fifo/invalid/wait.toml"
(printf 'x\n' >"$WORK/fifo/invalid/wait.toml" && touch "$WORK/fo-released") 2>/dev/null &
fo_writer=$!
for cmd in "list" "test -decoder ./fo-mark-dec"; do
  sp ${cmd} -corpus fifo
  expect_fatal "-corpus: fifo/invalid/wait.toml: not a regular file"
done
check "the FIFO's writer was released" test ! -e "$WORK/fo-released"
fo_no_program_ran
kill "$fo_writer" 2>/dev/null
wait "$fo_writer" 2>/dev/null

begin "foreign: list reads names only; test refuses a file past the cap before the run"
fo_corpus big
fo_valid big/valid/ok
mkdir -p "$WORK/big/files"
head -c $((30 << 20)) /dev/zero >"$WORK/big/files/30mb"
for i in $(seq 1 20); do ln -s ../files/30mb "$WORK/big/invalid/big-$i.toml"; done
sp_watched list -corpus big
expect_status 0
expect_stdout_contains $'invalid/big-9.toml\n'
check "list: peak memory ${peak_kb} KB, more than 64 MB" test "$peak_kb" -le $((64 * 1024))
sp test -corpus big -decoder ./fo-mark-dec
expect_fatal "-corpus: big/invalid/big-1.toml: 31457280 bytes, more than a test file may hold (16777216)"
fo_no_program_ran

begin "foreign: a test's file is read when it runs, one at a time"
fo_corpus read
fo_valid read/valid/ok
head -c $((12 << 20)) /dev/zero | tr '\0' '#' >"$WORK/read/12mb"
for i in $(seq 1 20); do ln -s ../12mb "$WORK/read/invalid/big-$i.toml"; done
# A decoder that rejects without reading: each test holds its input a moment.
sp_watched test -corpus read -parallel 2 -decoder "$FO_FAKE/respond.sh x no 1" -timeout 30s
expect_status 1
expect_stdout_contains $'invalid tests:  20 passed,  0 failed\n'
check "test: peak memory ${peak_kb} KB, more than 160 MB" test "$peak_kb" -le $((160 * 1024))

begin "foreign: names that could act on a terminal are shown escaped"
fo_corpus names
fo_valid names/valid/ok
fo_put "names/invalid/a"$'\x1b'"[2J.toml" $'a = \n'
for cmd in "test -decoder ./fo-mark-dec" "list" "matrix -impl x=./fo-mark-dec"; do
  sp ${cmd} -corpus names
  expect_status 1
  expect_stderr_contains '-corpus: names/invalid/a\x1b[2J.toml: a test name may hold'
  check "stderr holds ESC" not grep -q $'\x1b' "$ERR"
done
rm "$WORK/names/invalid/a"$'\x1b'"[2J.toml"
# U+202E turns the text around; U+0085 is a control character (C1).
FO_RLO=$'\xe2\x80\xae' FO_C1=$'\xc2\x85'
fo_put "names/invalid/rlo-$FO_RLO-c1-$FO_C1.toml" $'a = \n'
sp test -corpus names -decoder "$TOML_DECODER" -v -color=never
expect_status 0
expect_stdout_contains 'PASS invalid/rlo-\u202e-c1-\u0085'
check "report holds U+202E" not grep -q "$FO_RLO" "$OUT"
sp test -corpus names -decoder "$FO_FAKE/respond.sh {}" -brief -color=never
expect_status 1
expect_stdout_contains 'FAIL invalid/rlo-\u202e-c1-\u0085: '
check "brief report holds U+0085" not grep -q "$FO_C1" "$OUT"

begin "foreign: files that look like a test's are named as ignored, an error with -skip-must-err"
fo_corpus ignored
fo_valid ignored/valid/ok
fo_put ignored/valid/upper.TOML $'a = 1\n'
fo_put ignored/valid/ok.toml.txt $'a = 1\n'
fo_put ignored/invalid/x.toml $'a = \n'
fo_put ignored/invalid/x.json '{}'
sp test -corpus ignored -decoder "$TOML_DECODER"
expect_status 0
expect_stderr "specprobe: -corpus: ignoring ignored/valid/ok.toml.txt: not a test's file name (NAME.toml, and NAME.json beside it)
specprobe: -corpus: ignoring ignored/valid/upper.TOML: not a test's file name (NAME.toml, and NAME.json beside it)
specprobe: -corpus: ignoring ignored/invalid/x.json: an invalid test has no expected description
"
sp test -corpus ignored -decoder ./fo-mark-dec -skip-must-err
expect_fatal "-corpus: ignored/valid/ok.toml.txt: not a test's file name (NAME.toml, and NAME.json beside it) (and 2 more); with -skip-must-err no file that looks like a test's is left out"
fo_no_program_ran

begin "foreign: what the version leaves out of a directory by name is said"
fo_corpus versions
fo_valid versions/valid/mine
fo_valid versions/valid/spec-1.1.0/common-0
fo_valid versions/valid/string/hex-escape
sp test -corpus versions -decoder "$TOML_DECODER" -color=never
expect_status 0
expect_stdout_contains $'\nTOML 1.0.0 leaves out 2 tests of versions by name, as tests of another version: valid/spec-1.1.0/common-0, valid/string/hex-escape\n'
sp list -corpus versions
expect_stdout $'valid/mine.json\nvalid/mine.toml\n'
expect_stderr $'specprobe: -corpus: TOML 1.0.0 leaves out 2 tests of versions by name, as tests of another version: valid/spec-1.1.0/common-0, valid/string/hex-escape\n'

begin "foreign: a file list names itself in its messages and takes ./ in front of names"
fo_corpus listed
fo_valid listed/valid/a
fo_put listed/invalid/b.toml $'a = \n'
fo_put listed/files-toml-1.0.0 $'./invalid/b.toml\n./valid/a.json\n./valid/a.toml\n'
sp list -corpus listed
expect_stdout $'invalid/b.toml\nvalid/a.json\nvalid/a.toml\n'
fo_put listed/files-toml-1.0.0 $'invalid/b.toml\ninvalid/gone.toml\n'
sp test -corpus listed -decoder ./fo-mark-dec
expect_fatal "-corpus: listed/files-toml-1.0.0, line 2: open listed/invalid/gone.toml: No such file or directory"
fo_no_program_ran

# ---- the text report stays readable --------------------------------------------------

begin "foreign: a deep failure is cut in the text report and in -brief, whole in the JSON report"
fo_corpus long
python3 - "$WORK/long/valid" <<'EOF'
import sys
n, k = 990, "k" * 1000
open(sys.argv[1] + "/d.toml", "w").write("a = " + ("{" + k + "=") * n + "2" + "}" * n + "\n")
open(sys.argv[1] + "/d.json", "w").write(
    '{"a": ' + ('{"' + k + '": ') * n + '{"type": "integer", "value": "1"}' + "}" * n + "}\n")
EOF
printf '#!/bin/sh\n"%s" | tr -d " \\n"\n' "$TOML_DECODER" >"$WORK/fo-compact-dec"
chmod +x "$WORK/fo-compact-dec"
sp test -corpus long -decoder ./fo-compact-dec -color=never
expect_status 1
check "text report of $(wc -c <"$OUT") bytes, more than 128 KiB" test "$(wc -c <"$OUT")" -le $((128 << 10))
expect_stdout_contains 'more bytes not kept)'
sp test -corpus long -decoder ./fo-compact-dec -color=never -brief
expect_status 1
check "-brief line of $(head -1 "$OUT" | wc -c) bytes, more than 400" test "$(head -1 "$OUT" | wc -c)" -le 400
check "-brief line without a note of the cut" grep -q '\.\.\. ([0-9]* more bytes)$' "$OUT"
sp test -corpus long -decoder ./fo-compact-dec -json
expect_status 1
expect_true "the JSON report lacks the whole key" python3 -c '
import json, sys
t = json.load(open(sys.argv[1]))["tests"][0]
sys.exit(len(t["key"]) < 990 * 1000)' "$OUT"

# ---- the reference programs follow the run's TOML version ----------------------------

begin "foreign: the reference programs run once per test follow SPECPROBE_TOML_VERSION"
sp test -toml 1.1 -decoder "$TOML_DECODER" -encoder "$TOML_ENCODER" \
  -run 'valid/string/hex-escape,encoder/string/hex-escape,invalid/control/multi-cr'
expect_status 0
run env SPECPROBE_TOML_VERSION=1.1.0 "$TOML_DECODER" <<<'a = "\x41"'
expect_status 0
run env SPECPROBE_TOML_VERSION=1.1.0 "$TOML_DECODER" -toml=1.0 <<<'a = "\x41"'
expect_status 1
run env SPECPROBE_TOML_VERSION=2.0 "$TOML_DECODER" <<<'a = 1'
expect_status 2

# ---- reports of other jobs -----------------------------------------------------------

sp test -json -v -run 'valid/bool/*,invalid/bool/*' -decoder "$TOML_DECODER"
save_stdout fo-report.json

begin "foreign: a report with huge members that the matrix does not need is read as a stream"
python3 - "$WORK/fo-report.json" "$WORK/fo-padded.json" <<'EOF'
import json, sys
r = json.load(open(sys.argv[1]))
r["padding"] = ["x" * (1 << 20)] * 40
for t in r["tests"]:
    t["input"] = "y" * (1 << 20)
json.dump(r, open(sys.argv[2], "w"))
EOF
sp matrix -run 'valid/bool/*,invalid/bool/*' -from ref=fo-report.json
save_stdout fo-plain
sp_watched matrix -run 'valid/bool/*,invalid/bool/*' -from ref=fo-padded.json
expect_status 0
expect_stdout_file "$WORK/fo-plain"
check "peak memory ${peak_kb} KB, more than 48 MB" test "$peak_kb" -le $((48 * 1024))

begin "foreign: tallies that cannot be true and records beyond the corpus are refused"
python3 - "$WORK/fo-report.json" "$WORK/fo-tally.json" "$WORK/fo-many.json" <<'EOF'
import json, sys
r = json.load(open(sys.argv[1]))
r["passed_valid"] = r["passed_invalid"] = 9223372036854775807
json.dump(r, open(sys.argv[2], "w"))
r = json.load(open(sys.argv[1]))
r["tests"] = r["tests"] * 100
json.dump(r, open(sys.argv[3], "w"))
EOF
sp matrix -from ref=fo-tally.json
expect_fatal "-from \"ref\": fo-tally.json: its tally \"passed_valid\" is 9223372036854775807, more than the 883 tests of TOML 1.0.0 that this corpus has"
sp matrix -from ref=fo-many.json
expect_fatal "-from \"ref\": fo-many.json is a report of other tests than this matrix has: it holds more than the 883 tests of TOML 1.0.0 here (another -corpus?)"

# ---- FIFOs with nobody at the other end ---------------------------------------------

begin "foreign: a FIFO with nobody at the other end stops the command within seconds"
mkfifo "$WORK/fo-fifo"
fo_timed() { run timeout 30 "$SPECPROBE" "$@"; }
fo_timed test -decoder ./fo-mark-dec -junit fo-fifo
expect_fatal "open fo-fifo: a FIFO that nobody reads (waited 3 seconds for a reader)"
fo_timed matrix -impl "x=./fo-mark-dec" -html fo-fifo
expect_fatal "open fo-fifo: a FIFO that nobody reads (waited 3 seconds for a reader)"
fo_timed matrix -from x=fo-fifo
expect_fatal "-from \"x\": open fo-fifo: a FIFO that nobody writes to (waited 3 seconds for a writer)"
fo_timed test -decoder ./fo-mark-dec -rerun fo-fifo
expect_fatal "-rerun: open fo-fifo: a FIFO that nobody writes to (waited 3 seconds for a writer)"
fo_no_program_ran
# With a writer at the other end (here one that waits for its reader), a
# FIFO is read as before.
cat "$WORK/fo-report.json" >"$WORK/fo-fifo" &
fo_writer=$!
fo_timed matrix -run 'valid/bool/*,invalid/bool/*' -from ref=fo-fifo
expect_status 0
expect_stdout_file "$WORK/fo-plain"
wait "$fo_writer"
