# Cases of matrix -from and -corpus: implementations tested in separate runs,
# as the jobs of the example CI workflow test them, their JSON reports put
# into one matrix; the corpus identity that keeps reports of other tests
# apart; directories of tests in the corpus layout. Sourced by run.sh.

FR_FAKE=$E2E_DIR/fake
FR_WORKFLOW=$REPO_DIR/examples/ci/toml-matrix.yml
# The tests of every run; invalid/bool/just-t is skipped.
FR_RUN='valid/bool/*,valid/empty-lf,encoder/bool/*,invalid/bool/almost-true,invalid/bool/just-t'
FR_SELECT=(-run "$FR_RUN" -skip invalid/bool/just-t)

# The implementations, as entries of the workflow's matrix give them: a name
# and the flags of "specprobe test" that run it. ref is the reference decoder
# and encoder as workers; lax accepts the invalid "almost-true = tru" and its
# encoder echoes the JSON back, which is no TOML; strict rejects every
# document that holds "false" and has no encoder.
FR_SAME="-timeout=30s -run '$FR_RUN' -skip invalid/bool/just-t"
FR_NAMES=(ref lax strict)
FR_FLAGS=(
  "$FR_SAME -worker=decoder,encoder -decoder='$TOML_DECODER -worker' -encoder='$TOML_ENCODER -worker'"
  "$FR_SAME -decoder='$FR_FAKE/deviate.sh accept tru\$ $TOML_DECODER' -encoder=$FR_FAKE/echo-input.sh"
  "$FR_SAME -decoder='$FR_FAKE/deviate.sh reject false $TOML_DECODER'"
)
# The same three run here by one matrix, in the order in which the page job
# finds their reports.
FR_LIVE=(-impl "lax=$FR_FAKE/deviate.sh accept tru\$ $TOML_DECODER"
  -impl-encoder "lax=$FR_FAKE/echo-input.sh"
  -worker ref=decoder,encoder
  -impl "ref=$TOML_DECODER -worker" -impl-encoder "ref=$TOML_ENCODER -worker"
  -impl "strict=$FR_FAKE/deviate.sh reject false $TOML_DECODER")

# The script of the workflow step named STEP, with the matrix entry's name
# and flags put in, run by bash in $WORK/DIR with specprobe on the PATH and
# the TOML version of the workflow's environment (or the one given).
#   fr_step DIR STEP [NAME FLAGS [TOML]]
fr_step() {
  local dir=$WORK/$1 step=$2 name=${3:-} flags=${4:-} toml=${5:-1.0} script
  script=$(python3 - "$FR_WORKFLOW" "$step" "$name" "$flags" <<'EOF'
import sys, yaml
workflow, step, name, flags = sys.argv[1:]
steps = [s for job in yaml.safe_load(open(workflow))["jobs"].values()
         for s in job["steps"] if s.get("name") == step]
script = steps[0]["run"].replace("${{ matrix.name }}", name).replace("${{ matrix.flags }}", flags)
assert "${{" not in script, script
print(script)
EOF
  )
  mkdir -p "$dir"
  status=0
  (cd "$dir" && PATH=$(dirname "$SPECPROBE"):$PATH TOML=$toml bash -eo pipefail -c "$script") \
    >"$OUT" 2>"$ERR" || status=$?
}

# The last run's JSON document without its "flags".
fr_without_flags() {
  python3 -c 'import json, sys; d = json.load(open(sys.argv[1])); d.pop("flags"); print(json.dumps(d))' "$OUT"
}

# ---- the workflow, run locally ----------------------------------------------------

begin "from: the example workflow is a GitHub Actions workflow"
run python3 - "$FR_WORKFLOW" <<'EOF'
import sys, yaml
w = yaml.safe_load(open(sys.argv[1]))
test, page = w["jobs"]["test"], w["jobs"]["page"]
assert page["needs"] == "test"
assert test["strategy"]["matrix"]["include"], "no implementation"
runs = lambda job: " ".join(s.get("run", "") for s in job["steps"])
uses = lambda job: [s["uses"].split("@")[0] for s in job["steps"] if "uses" in s]
assert "specprobe test" in runs(test) and "-json -v" in runs(test)
assert "actions/upload-artifact" in uses(test)
assert "specprobe matrix" in runs(page) and "-from" in runs(page) and "-html" in runs(page)
assert uses(page)[0] == "actions/download-artifact" and "actions/deploy-pages" in uses(page)
EOF
expect_status 0

for i in 0 1 2; do
  begin "from: the workflow's test job for ${FR_NAMES[i]}"
  fr_step "job-${FR_NAMES[i]}" "Run the tests" "${FR_NAMES[i]}" "${FR_FLAGS[i]}"
  # lax and strict fail some tests: the job passes once its report is written.
  expect_status 0
  check "report written" test -s "$WORK/job-${FR_NAMES[i]}/${FR_NAMES[i]}.json"
  mkdir -p "$WORK/page/reports"
  cp "$WORK/job-${FR_NAMES[i]}/${FR_NAMES[i]}.json" "$WORK/page/reports/"
done

begin "from: the workflow's page job assembles what one matrix run here shows"
sp matrix "${FR_SELECT[@]}" -timeout 30s "${FR_LIVE[@]}"
expect_status 0
save_stdout live-summary
# The reports hold the tests of their runs only: the page job, which chooses
# no tests, shows those.
fr_step page "Assemble the matrix"
expect_status 0
expect_stdout_file "$WORK/live-summary"
check "page written" test -s "$WORK/page/site/index.html"
expect_stdout_contains $'\n\nDisagreements (3 of 5 tests):\n'

begin "from: the JSON document is the one of a live run"
sp matrix "${FR_SELECT[@]}" -timeout 30s "${FR_LIVE[@]}" -json
expect_status 0
fr_without_flags >"$WORK/live.json"
sp matrix "${FR_SELECT[@]}" -json -from "lax=page/reports/lax.json" \
  -from "ref=page/reports/ref.json" -from "strict=page/reports/strict.json"
expect_status 0
check "same document apart from the flags" cmp -s "$WORK/live.json" <(fr_without_flags)

begin "from: -impl and -from mix, in the order given"
sp matrix "${FR_SELECT[@]}" -timeout 30s -from "lax=page/reports/lax.json" \
  -impl "ref=$TOML_DECODER" -impl-encoder "ref=$TOML_ENCODER" -from "strict=page/reports/strict.json"
expect_status 0
expect_stdout_contains $'\ntest                      lax   ref   strict\n'
expect_stdout_contains $'\ninvalid/bool/almost-true  FAIL  pass  pass\n'

begin "from: a report of TOML 1.1.0 is refused before anything runs"
fr_step job-ref11 "Run the tests" ref11 "${FR_FLAGS[0]}" 1.1
expect_status 0
cp "$WORK/job-ref11/ref11.json" "$WORK/page/reports/"
fr_step page "Assemble the matrix"
expect_fatal "-from \"ref11\": reports/ref11.json is a report of TOML 1.1.0, and this matrix is of TOML 1.0.0 (-toml)"
rm "$WORK/page/reports/ref11.json"

# ---- what a report gives ------------------------------------------------------------

begin "from: tests a report leaves out show as not run"
sp test -json -v -timeout 30s -run 'valid/bool/*' \
  -decoder="$FR_FAKE/deviate.sh accept tru\$ $TOML_DECODER"
save_stdout narrow.json
FR_NOT_RUN=(-from ref=page/reports/ref.json -from narrow=narrow.json
  -from strict=page/reports/strict.json)
sp matrix "${FR_SELECT[@]}" "${FR_NOT_RUN[@]}" -json -html not-run.html
expect_status 0
expect_stdout_contains $'\n            "not_run": 2\n'
expect_stdout_contains '"verdict": "notrun"'
sp matrix "${FR_SELECT[@]}" "${FR_NOT_RUN[@]}"
expect_stdout_contains $'\nNot run by narrow: 2 tests that its report leaves out.\n'
expect_stdout_contains $'\nvalid/bool/bool  pass  pass    FAIL\n'

begin "from: a report without -v of a run that skipped nothing"
sp test -json -worker decoder,encoder -decoder "$TOML_DECODER -worker" \
  -encoder "$TOML_ENCODER -worker"
expect_status 0
save_stdout short.json
check "only failures listed" grep -q '"tests": \[\]' "$WORK/short.json"
sp matrix "${FR_SELECT[@]}" -from ref=short.json
save_stdout short-summary
sp matrix "${FR_SELECT[@]}" -from ref=page/reports/ref.json
expect_stdout_file "$WORK/short-summary"

begin "from: a report without -v of a run with -run cannot tell its passes"
sp test -json -run 'valid/bool/*' -decoder "$TOML_DECODER"
save_stdout short-run.json
sp matrix -from ref=short-run.json
expect_fatal "-from \"ref\": short-run.json: written without -v, the report lists only its failures, and as its run skipped or left out 882 tests, which tests passed cannot be told: write it with -json -v"

begin "from: files that are not reports"
sp list -json
save_stdout list.json
for file in list.json page/site/index.html; do
  sp matrix -from "x=$file"
  expect_status 1
  expect_stdout_empty
  expect_stderr_contains "specprobe: -from \"x\": $file: not "
done
sp matrix "${FR_SELECT[@]}" -from ref=page/reports/ref.json -json
save_stdout matrix.json
sp matrix -from x=matrix.json
expect_fatal "-from \"x\": matrix.json: not a JSON report of specprobe test: it is the JSON document of specprobe matrix"

begin "from: two implementations of one name"
sp matrix -impl "ref=$TOML_DECODER" -from ref=page/reports/ref.json
expect_fatal "-from \"ref=page/reports/ref.json\": duplicate implementation name \"ref\""

# ---- corpus directories and their identity ------------------------------------------

fr_corpus() { sed -n 's/^    "corpus": "\(.*\)",$/\1/p' "$OUT"; }

begin "corpus: a copy and the repository's tests have the identity of the carried tests"
declare -A fr_carried
for toml in 1.0.0 1.1.0; do
  sp test -toml "$toml" -json -run valid/bool/bool -decoder "$TOML_DECODER"
  carried=$(fr_corpus)
  fr_carried[$toml]=$carried
  sp copy -toml "$toml" "copy-$toml"
  sp test -toml "$toml" -json -run valid/bool/bool -decoder "$TOML_DECODER" -corpus "copy-$toml"
  expect_status 0
  check "copy of $toml: $(fr_corpus), carried: $carried" test "$(fr_corpus)" = "$carried"
  sp test -toml "$toml" -json -run valid/bool/bool -decoder "$TOML_DECODER" -corpus "$CORPUS_DIR"
  check "tests/ of $toml: $(fr_corpus), carried: $carried" test "$(fr_corpus)" = "$carried"
  check "an identity of $toml: $carried" test "${carried#sha256:}" != "$carried"
done
check "the versions differ" test "${fr_carried[1.0.0]}" != "${fr_carried[1.1.0]}"

begin "corpus: a report of changed tests is refused, and taken with them"
cp -r "$WORK/copy-1.0.0" "$WORK/changed"
printf 'true = false\n' >"$WORK/changed/invalid/bool/almost-true.toml"
sp test -json -v "${FR_SELECT[@]}" -decoder "$TOML_DECODER" -corpus changed
save_stdout changed.json
sp matrix -from changed=changed.json -from ref=page/reports/ref.json
expect_status 1
expect_stderr_contains "specprobe: -from \"changed\": changed.json is a report of other tests than this matrix has: its corpus is sha256:"
sp matrix "${FR_SELECT[@]}" -corpus changed -from changed=changed.json -impl "ref=$TOML_DECODER"
expect_status 0
expect_stdout_contains $'\nchanged         2 passed, 0 failed  no encoder  0 passed, 1 failed  879\n'

# A directory as the fuzz command writes its findings: valid/fuzz/NAME.toml
# with its .json, invalid/fuzz/NAME.toml.
mkdir -p "$WORK/found/valid/fuzz" "$WORK/found/invalid/fuzz"
printf 'a = 1\n' >"$WORK/found/valid/fuzz/one.toml"
printf '{"a": {"type": "integer", "value": "1"}}\n' >"$WORK/found/valid/fuzz/one.json"
printf 'a = 2\n' >"$WORK/found/valid/fuzz/two.toml"
printf '{"a": {"type": "integer", "value": "3"}}\n' >"$WORK/found/valid/fuzz/two.json"
printf 'a = \n' >"$WORK/found/invalid/fuzz/three.toml"

begin "corpus: test runs the tests of a directory, judged as the carried ones"
sp test -corpus found -decoder "$TOML_DECODER" -encoder "$TOML_ENCODER" -v -color=never
expect_status 1
expect_stdout_contains $'PASS valid/fuzz/one\n'
expect_stdout_contains $'FAIL valid/fuzz/two\n'
expect_stdout_contains $'PASS encoder/fuzz/one\n'
expect_stdout_contains $'PASS invalid/fuzz/three\n'
expect_stdout_contains $'  valid tests:   1 passed,  1 failed\n'

begin "corpus: list prints a directory's files, and the script repeats -corpus"
sp list -corpus found
expect_status 0
expect_stdout $'invalid/fuzz/three.toml\nvalid/fuzz/one.json\nvalid/fuzz/one.toml\nvalid/fuzz/two.json\nvalid/fuzz/two.toml\n'
sp test -corpus found -decoder "$TOML_DECODER" -script
expect_status 0
expect_stdout_contains $'\t-skip \'valid/fuzz/two\'\n'
expect_stdout_contains $'\n\t-corpus=\'found\'\n'

begin "corpus: directories not in the layout stop before any program starts"
printf '#!/bin/sh\ntouch ran\nexit 1\n' >"$WORK/fr-mark-dec"
chmod +x "$WORK/fr-mark-dec"
mkdir -p "$WORK/empty" "$WORK/no-json/valid" "$WORK/only-1.1/valid/spec-1.1.0"
printf 'a = 1\n' >"$WORK/no-json/valid/a.toml"
cp "$WORK/found/valid/fuzz/one."* "$WORK/only-1.1/valid/spec-1.1.0/"
rm -f "$WORK/ran"
sp test -corpus empty -decoder ./fr-mark-dec
expect_fatal "-corpus: empty holds neither a valid nor an invalid directory: it is not in the corpus layout (valid/NAME.toml with valid/NAME.json, invalid/NAME.toml)"
sp matrix -corpus no-json -impl "x=$TOML_DECODER"
expect_fatal "-corpus: no-json/valid/a.toml: a valid test needs its expected JSON description beside it, no-json/valid/a.json"
sp list -corpus only-1.1
expect_fatal "-corpus: only-1.1 holds no test of TOML 1.0.0"
sp test -corpus missing -decoder ./fr-mark-dec
expect_fatal "-corpus: open missing: No such file or directory"
check "no program ran" test ! -e "$WORK/ran"

# ---- the pages in a browser ----------------------------------------------------------

if have_chromium; then
  begin "from: the page of the workflow in headless Chromium"
  expect_page_in_browser "$WORK/page/site/index.html" "$BROWSER_ARTIFACTS/matrix-from.png"
  begin "from: a page with tests not run in headless Chromium"
  expect_page_in_browser "$WORK/not-run.html" "$BROWSER_ARTIFACTS/matrix-not-run.png"
else
  note_no_chromium "assembled matrix pages"
fi
