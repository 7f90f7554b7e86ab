#!/usr/bin/env bash
# End-to-end tests over the built executables.
#
#   bash e2e/run.sh SPECPROBE TOML-DECODER TOML-ENCODER
#
# The cases live in e2e/cases-*.sh, sourced in name order. Each case starts
# with `begin "name"`, runs the program with `sp ARGS...` (or `run PROGRAM
# ARGS...`) and checks the outcome with the expect_* helpers. A failed check
# prints the case, what was expected and what the program wrote; the script
# goes on with the next check and exits 1 at the end if any check failed.
# With E2E_TIMING set, a time stamp per case goes to stderr; E2E_ONLY=NAME
# sources only cases-NAME.sh.

set -u

if [[ $# -ne 3 ]]; then
  echo "usage: $0 SPECPROBE TOML-DECODER TOML-ENCODER" >&2
  exit 2
fi

abspath() { (cd "$(dirname "$1")" && printf '%s/%s\n' "$(pwd)" "$(basename "$1")"); }

SPECPROBE=$(abspath "$1")
TOML_DECODER=$(abspath "$2")
TOML_ENCODER=$(abspath "$3")
E2E_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
REPO_DIR=$(dirname "$E2E_DIR")
CORPUS_DIR=$REPO_DIR/tests
ESC=$'\x1b'

WORK=$(mktemp -d "${TMPDIR:-/tmp}/specprobe-e2e.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
OUT=$WORK/.stdout
ERR=$WORK/.stderr

# The environment variable that changes the report must not leak in.
unset NO_COLOR

case_name=""
checks=0
failed=0
case_failed=0

begin() {
  case_name=$1
  case_failed=0
  [[ -n ${E2E_TIMING:-} ]] && printf "%s %s\n" "$(date +%s.%N | cut -c1-14)" "$1" >&2
}

# Runs a program in $WORK; stdout, stderr and the exit status are kept for
# the expect_* helpers.
run() {
  status=0
  (cd "$WORK" && "$@") >"$OUT" 2>"$ERR" || status=$?
}

sp() { run "$SPECPROBE" "$@"; }

fail() {
  failed=$((failed + 1))
  if [[ $case_failed -eq 0 ]]; then
    printf '\n--- FAIL: %s\n' "$case_name"
    case_failed=1
  fi
  printf '    %s\n' "$@"
}

# Shows the last run's output under a failure, cut to a readable length.
show_output() {
  printf '    exit status: %s\n' "$status"
  printf '    stdout:\n'
  head -c 2000 "$OUT" | sed 's/^/      | /'
  printf '    stderr:\n'
  head -c 2000 "$ERR" | sed 's/^/      | /'
}

# Runs a command as one check; on failure prints the message and the last
# run's output.
check() {
  local message=$1
  shift
  checks=$((checks + 1))
  if ! "$@"; then
    fail "$message"
    show_output
  fi
}

not() { ! "$@"; }

expect_status() { check "exit status: want $1, have $status" test "$status" -eq "$1"; }

# Exact comparison of a whole stream with a text (no line feed added) or
# with a file.
expect_stdout() {
  checks=$((checks + 1))
  if [[ "$(cat "$OUT"; printf x)" != "$1x" ]]; then
    fail "stdout differs from the expected text (< expected, > stdout):"
    diff <(printf '%s' "$1") "$OUT" | head -20 | sed 's/^/      /'
  fi
}
expect_stderr() {
  checks=$((checks + 1))
  local have
  have=$(cat "$ERR"; printf x)
  have=${have%x}
  if [[ "$have" != "$1" ]]; then
    fail "stderr: want $(printf '%q' "$1")" "      have $(printf '%q' "$have")"
  fi
}
expect_stdout_file() {
  checks=$((checks + 1))
  if ! cmp -s "$1" "$OUT"; then
    fail "stdout differs from $1 (< file, > stdout):"
    diff "$1" "$OUT" | head -20 | sed 's/^/      /'
  fi
}

# Substring checks; a text of several lines must appear as a whole.
file_holds() { [[ "$(cat "$1"; printf x)" == *"$2"* ]]; }
expect_stdout_contains() { check "stdout lacks: $1" file_holds "$OUT" "$1"; }
expect_stderr_contains() { check "stderr lacks: $1" file_holds "$ERR" "$1"; }
expect_stdout_lacks() { check "stdout holds: $1" not file_holds "$OUT" "$1"; }
expect_stdout_empty() { check "stdout is not empty" test ! -s "$OUT"; }
expect_stderr_empty() { check "stderr is not empty" test ! -s "$ERR"; }

# A fatal stop: nothing on stdout, "specprobe: MESSAGE" on stderr, status 1.
expect_fatal() {
  expect_status 1
  expect_stdout_empty
  expect_stderr "specprobe: $1"$'\n'
}

# A check that does not look at the last run: expect_true MESSAGE COMMAND...
expect_true() {
  local message=$1
  shift
  checks=$((checks + 1))
  if ! "$@"; then fail "$message"; fi
}

# Runs specprobe like sp, under watch.py, which marks every process it
# starts: $took, $peak_kb and $left (marked processes still alive) are set
# from its report (see e2e/watch.py).
sp_watched() {
  local mark=watched-$$-$RANDOM
  status=0
  (cd "$WORK" && python3 -I "$E2E_DIR/watch.py" "$mark" "$SPECPROBE" "$@") \
    >"$OUT" 2>"$ERR" 3>"$WORK/.watch" || status=$?
  read -r took peak_kb left <"$WORK/.watch"
}

expect_nothing_left() {
  check "$left processes of the run are still alive" test "$left" -eq 0
}

# Starts specprobe with ARGS in the background, its processes marked (see
# watch.py), waits until AT-LEAST marked processes run, sends the signal SIG
# and checks that specprobe exits within 2 s with status WANT, prints
# nothing and leaves no marked process alive.
#   expect_signal_ends_run SIG WANT AT-LEAST ARGS...
expect_signal_ends_run() {
  local sig=$1 want=$2 at_least=$3 mark=signal-$$-$RANDOM
  shift 3
  # A background job of a script starts with SIGINT and SIGQUIT ignored; as
  # from a terminal, they must not be.
  (cd "$WORK" && exec env --default-signal SPECPROBE_E2E_MARK="$mark" "$SPECPROBE" "$@") \
    >"$OUT" 2>"$ERR" &
  local pid=$!
  python3 -I "$E2E_DIR/watch.py" --count "$mark" "$at_least" 10 >/dev/null
  local start=$SECONDS
  kill -"$sig" "$pid"
  status=0
  wait "$pid" || status=$?
  expect_status "$want"
  check "took $((SECONDS - start))s to stop" test $((SECONDS - start)) -le 2
  expect_stdout_empty
  expect_stderr_empty
  left=$(python3 -I "$E2E_DIR/watch.py" --left "$mark")
  expect_nothing_left
}

# The browser checks of the matrix page (e2e/browser/matrix_page.py) run
# when Chromium is installed; the screenshots are kept beside the binaries
# under test.
BROWSER_ARTIFACTS=$(dirname "$SPECPROBE")/e2e-artifacts
have_chromium() { command -v chromium >/dev/null || command -v chromium-browser >/dev/null; }
note_no_chromium() {
  printf '\nnote: chromium is not installed; the browser checks of the %s are skipped\n' "$1"
  printf '      (apt-get install chromium, or: bash tools/install-deps.sh --browser)\n'
}
# Checks a page in headless Chromium and keeps its screenshot:
#   expect_page_in_browser PAGE SCREENSHOT [MAX-SECONDS]
expect_page_in_browser() {
  run python3 "$E2E_DIR/browser/matrix_page.py" "$@"
  expect_status 0
  check "screenshot kept" test -s "$2"
}

# Keeps the last run's stdout under a name in $WORK for later comparison.
save_stdout() { cp "$OUT" "$WORK/$1"; }

shopt -s nullglob
for cases in "$E2E_DIR"/cases-*.sh; do
  # E2E_ONLY=extras runs only cases-extras.sh.
  [[ -n ${E2E_ONLY:-} && $cases != */cases-$E2E_ONLY.sh ]] && continue
  # shellcheck source=/dev/null
  source "$cases"
done

printf '\n%d checks, %d failed\n' "$checks" "$failed"
[[ $failed -eq 0 ]]
