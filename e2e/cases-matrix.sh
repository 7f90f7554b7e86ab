# Cases of the matrix command: several implementations over the same tests,
# the text summary, the JSON document and the HTML page, which is also
# checked in headless Chromium when that is installed. Sourced by run.sh.

MX_FAKE=$E2E_DIR/fake

sp version
MX_VERSION=$(sed -n '1s/^specprobe \(v[^;]*\);.*/\1/p' "$OUT")

# Three implementations that disagree in known ways on five tests: ref is the
# reference decoder and encoder; lax accepts the invalid "almost-true = tru"
# and its encoder echoes the JSON back, which is no TOML; strict rejects every
# document that holds "false" and has no encoder. invalid/bool/just-t is
# skipped by all three.
MX_RUN='valid/bool/*,valid/empty-lf,encoder/bool/*,invalid/bool/almost-true,invalid/bool/just-t'
mx() {
  sp matrix -run "$MX_RUN" -skip invalid/bool/just-t \
    -impl "ref=$TOML_DECODER" -impl-encoder "ref=$TOML_ENCODER" \
    -impl "lax=$MX_FAKE/deviate.sh accept tru\$ $TOML_DECODER" \
    -impl-encoder "lax=$MX_FAKE/echo-input.sh" \
    -impl "strict=$MX_FAKE/deviate.sh reject false $TOML_DECODER" "$@"
}

# The runner counts the tests that -run leaves out as skipped: every test of
# TOML 1.0.0 but the four selected that run, whatever the encoder.
sp list
MX_SKIPPED=$(($(grep -c '^valid/.*\.toml$' "$OUT") * 2 + $(grep -c '^invalid/.*\.toml$' "$OUT") - 4))

MX_SUMMARY="specprobe $MX_VERSION matrix, TOML 1.0.0

implementation  valid               encoder             invalid             skipped
ref             2 passed, 0 failed  1 passed, 0 failed  1 passed, 0 failed  $MX_SKIPPED
lax             2 passed, 0 failed  0 passed, 1 failed  0 passed, 1 failed  $MX_SKIPPED
strict          1 passed, 1 failed  no encoder          1 passed, 0 failed  $MX_SKIPPED

Disagreements (3 of 5 tests):

test                      ref   lax   strict
valid/bool/bool           pass  pass  FAIL
encoder/bool/bool         pass  FAIL  -
invalid/bool/almost-true  pass  FAIL  pass
"

begin "matrix: text summary of three implementations"
mx
expect_status 0
expect_stderr_empty
expect_stdout "$MX_SUMMARY"

begin "matrix: the prefix m resolves to matrix"
mx -parallel 1
save_stdout matrix-summary
sp m -run "$MX_RUN" -skip invalid/bool/just-t -parallel 1 \
  -impl "ref=$TOML_DECODER" -impl-encoder "ref=$TOML_ENCODER" \
  -impl "lax=$MX_FAKE/deviate.sh accept tru\$ $TOML_DECODER" \
  -impl-encoder "lax=$MX_FAKE/echo-input.sh" \
  -impl "strict=$MX_FAKE/deviate.sh reject false $TOML_DECODER"
expect_status 0
expect_stdout_file "$WORK/matrix-summary"

begin "matrix: -color is taken as test takes it"
mx -color=never
expect_status 0
expect_stdout "$MX_SUMMARY"
mx -color=Always
expect_fatal 'invalid value for -color: "Always"'

begin "matrix: implementations that agree"
sp matrix -run 'valid/bool/*,invalid/bool/*' -impl "a=$TOML_DECODER" \
  -impl "b=$MX_FAKE/deviate.sh reject no-such-text $TOML_DECODER"
expect_status 0
expect_stdout_contains $'\n\nNo disagreements among 16 tests.\n'

begin "matrix: JSON document"
mx -json
expect_status 0
expect_stderr_empty
sed -e "s|@VERSION@|$MX_VERSION|g" -e "s|@SPECPROBE@|$SPECPROBE|g" \
  -e "s|@DECODER@|$TOML_DECODER|g" -e "s|@ENCODER@|$TOML_ENCODER|g" \
  -e "s|@FAKE@|$MX_FAKE|g" -e "s|@SKIPPED@|$MX_SKIPPED|g" \
  "$E2E_DIR/golden/matrix.json" >"$WORK/matrix.json"
expect_stdout_file "$WORK/matrix.json"

begin "matrix: -html writes the page beside the summary"
mx -html page.html
expect_status 0
expect_stdout "$MX_SUMMARY"
check "page written" test -s "$WORK/page.html"
check "page is one HTML document" grep -q '^<!DOCTYPE html>' "$WORK/page.html"

begin "matrix: -html with -json"
mx -json -html page-json.html
expect_status 0
expect_stdout_contains $'\n    "disagreements": 3,\n'
expect_stdout_contains $'\n        "-html",\n        "page-json.html"\n    ],\n'

check "page written" test -s "$WORK/page-json.html"

for args in "help matrix" "matrix -h" "m --help"; do
  begin "matrix help for: specprobe $args"
  eval "sp $args"
  expect_status 0
  check "matrix help starts with its first line" \
    test "$(head -n 1 "$OUT")" = 'The "matrix" command compares implementations: it runs several decoders (and'
  expect_stdout_contains "${ESC}[1mFlags:${ESC}[0m"
  expect_stdout_contains $'\n    -impl-encoder  The encoder of an implementation'
done

# ---- refusals -----------------------------------------------------------------

begin "matrix: no implementation"
sp matrix -toml 1.0
expect_fatal "must have at least one -impl or -from entry"

begin "matrix: an entry without a name"
sp matrix -impl "$TOML_DECODER" -impl "b=$TOML_DECODER"
expect_fatal "-impl \"$TOML_DECODER\": want NAME=COMMAND"

begin "matrix: an encoder for no implementation"
sp matrix -impl a=x -impl b=y -impl-encoder c=z
expect_fatal '-impl-encoder "c=z": no -impl named "c"'

begin "matrix: a page that cannot be written stops before the run"
mx -html "$WORK/no/such/page.html"
expect_fatal "open $WORK/no/such/page.html: No such file or directory"

begin "matrix: unsupported TOML version"
mx -toml 1.2
expect_status 1
expect_stdout_empty
expect_stderr_contains "specprobe: probekit.Runner.Run: "

# ---- the page in a browser -------------------------------------------------------

if have_chromium; then
  begin "matrix: the page in headless Chromium"
  expect_page_in_browser "$WORK/page.html" "$BROWSER_ARTIFACTS/matrix-page.png"

  # The whole corpus, about 900 rows, must stay quick in the browser. The
  # reference decoder reading TOML 1.1.0 accepts some of the invalid 1.0.0
  # tests, so the page has real disagreements.
  begin "matrix: a whole-corpus page in headless Chromium"
  sp matrix -impl "ref=$TOML_DECODER" -impl-encoder "ref=$TOML_ENCODER" \
    -impl "v1.1=$TOML_DECODER -toml=1.1" -html corpus.html
  expect_status 0
  expect_page_in_browser "$WORK/corpus.html" "$BROWSER_ARTIFACTS/matrix-corpus.png" 10
else
  note_no_chromium "matrix page"
fi
