# Cases of the command line: dispatch, help, version, the test command's
# flags and exit statuses, list and copy. Sourced by run.sh.

# ---- dispatch and help ------------------------------------------------------

begin "no command prints the usage text"
sp
expect_status 0
expect_stderr_empty
expect_stdout_contains "specprobe is a tool to verify the correctness of TOML parsers and writers."
expect_stdout_contains 'Use "specprobe help «cmd»" or "specprobe «cmd» -h" for more documentation on a'
save_stdout usage
HOME_PAGE=$(sed -n 2p "$WORK/usage")
expect_true "second line of the usage text is the home page: $HOME_PAGE" \
  grep -qE '^https?://[^ ]+$' <<<"$HOME_PAGE"

for args in "''" "-x" "help" "--toml=1.0 -v" "-h"; do
  begin "usage text for: specprobe $args"
  eval "sp $args"
  expect_status 0
  expect_stdout_file "$WORK/usage"
done

begin "test help text"
sp test -h
expect_status 0
expect_stderr_empty
save_stdout test-help
check "test help starts with its first line" \
  test "$(head -n 1 "$WORK/test-help")" = 'The "test" command runs the test cases.'
expect_stdout_contains "${ESC}[1mImplementing a decoder:${ESC}[0m"
expect_stdout_contains "${ESC}[1mFlags:${ESC}[0m"
expect_stdout_contains "┌"

for args in "TEST -h" "te -h" "-h test" "test --help" "help test" "--help=no t"; do
  begin "test help for: specprobe $args"
  eval "sp $args"
  expect_status 0
  expect_stdout_file "$WORK/test-help"
done

begin "the help explains the glob syntax and what latest means, the same for every command"
sp help test
expect_stdout_contains "class [abc] matches one character of those in it"
expect_stdout_contains "there is no escape"
for topic in test matrix fuzz list copy; do
  sp help "$topic"
  expect_stdout_contains '"latest" means 1.0.0'
  expect_stdout_lacks "Default: latest"
done

begin "list help text"
sp help ls
expect_status 0
save_stdout list-help
expect_true "list help starts with an empty line" test -z "$(head -n 1 "$WORK/list-help")"
expect_stdout_contains "${ESC}[1mFlags:${ESC}[0m"
expect_stdout_lacks '\'
for args in "help list" "--help ls" "list -h" "li --help"; do
  begin "list help for: specprobe $args"
  eval "sp $args"
  expect_status 0
  expect_stdout_file "$WORK/list-help"
done

for topic in Test tes help; do
  begin "help $topic has no text"
  sp help "$topic"
  expect_fatal "no help for \"$topic\""
done

begin "help -h asks for help on help"
sp help -h
expect_fatal 'no help for "help"'

begin "ambiguous command"
sp l
expect_fatal 'ambigious command: "l"; matches: "list", "ls"'

begin "unknown command"
sp x
expect_fatal 'unknown command: "x"'

begin "a flag value without = before the command is the command word"
sp -decoder my-decoder test
expect_fatal 'unknown command: "my-decoder"'

begin "a flag with = before the command goes to the command"
sp -decoder=my-decoder test stray
expect_fatal "no positional arguments allowed"

begin "the program name in messages is the last path component"
mkdir -p "$WORK/tools"
ln -sf "$SPECPROBE" "$WORK/tools/specprobe.exe"
run tools/specprobe.exe x
expect_status 1
expect_stderr 'specprobe.exe: unknown command: "x"'$'\n'

# ---- version ---------------------------------------------------------------

begin "version prints one line"
sp version
expect_status 0
expect_stderr_empty
save_stdout version
VERSION=$(sed -n '1s/^specprobe \(v[^;]*\);.*/\1/p' "$WORK/version")
expect_true "version line names the release: $(cat "$WORK/version")" \
  grep -qE '^v[0-9]+\.[0-9]+\.[0-9]+' <<<"$VERSION"
expect_true "version prints exactly one line" test "$(wc -l <"$WORK/version")" -eq 1

begin "version -v adds an empty line and the build record"
sp version -v
expect_status 0
check "first line as without -v" test "$(head -n 1 "$OUT")" = "$(cat "$WORK/version")"
check "second line empty" test -z "$(sed -n 2p "$OUT")"
check "build record lines are keyword<TAB>value" \
  not grep -qvP '^[a-z]+\t' <(tail -n +3 "$OUT")
check "build record present" test "$(wc -l <"$OUT")" -gt 3

begin "version -x"
sp version -x
expect_fatal 'unknown flag: "-x"'

# ---- the test command: flag checks -------------------------------------------

begin "test without -decoder"
sp test
expect_fatal "must have -decoder command"

begin "-script with -json is refused before the missing decoder"
sp test -script -json
expect_fatal "-script does not support -json"

begin "-decoder followed by a flag keeps the decoder empty"
sp test -decoder -json
expect_fatal "must have -decoder command"

begin "-decoder of white space only"
sp test -decoder '   '
expect_fatal "-decoder command is empty"

begin "-encoder of white space only"
sp test -decoder=d -encoder=' '
expect_fatal "-encoder command is empty"

begin "-decoder as the last argument"
sp test -decoder
expect_fatal "-decoder: needs an argument"

begin "text flag given twice"
sp test -decoder=a -decoder b
expect_fatal 'flag given more than once: "-decoder"'

begin "unknown flag of test"
sp test -decoder=a --nope=1
expect_fatal 'unknown flag: "--nope=1"'

begin "-timeout without unit"
sp test -decoder=a -timeout 1
expect_status 1
expect_stdout_empty
expect_stderr_contains "missing unit"
expect_stderr_contains '"1"'

begin "-timeout with an unknown unit"
sp test -decoder=a -timeout 5d
expect_status 1
expect_stderr_contains "unknown unit"

begin "-errors file that does not exist"
sp test -decoder=a -errors nope.toml
expect_fatal "open nope.toml: No such file or directory"

begin "positional arguments"
sp test -decoder=a extra
expect_fatal "no positional arguments allowed"

begin "negative -parallel"
sp test -decoder=a -parallel=-1
expect_fatal "invalid value for -parallel: -1 (must be 0 or more)"

begin "-parallel that is no number"
sp test -decoder=a -parallel 1x
expect_fatal "-parallel: invalid syntax (must be a number)"

begin "malformed -run pattern"
sp test -decoder=a -run '[a-'
expect_fatal 'invalid glob pattern "[a-" in -run: syntax error in pattern'

begin "malformed -skip pattern"
sp test -decoder=a -skip 'valid/*,[]'
expect_fatal 'invalid glob pattern "[]" in -skip: syntax error in pattern'

begin "-color value is case-sensitive"
sp test -decoder=a -color Always
expect_fatal 'invalid value for -color: "Always"'

begin "unsupported TOML version"
sp test -decoder=a -toml 1.2
expect_fatal 'probekit.Runner.Run: probekit.Runner.Run: unknown version: "1.2" (supported: "1.0.0", "1.1.0")'

# ---- the test command: runs and exit statuses --------------------------------

begin "passing run"
sp test -decoder="$TOML_DECODER" -run 'valid/array/*'
expect_status 0
expect_stdout_contains "valid tests:"
expect_stdout_lacks "FAIL"

begin "skipped tests do not fail a run"
sp test -decoder="$TOML_DECODER" -run 'valid/array/*' -skip 'valid/array/a*'
expect_status 0
expect_stdout_contains "skipped tests:"

begin "-run= selects nothing, which stops the run"
sp test -decoder=false -run=
expect_fatal '-run selects no test of TOML 1.0.0: [""]; a pattern matches whole test names, such as "valid/bool/bool", "invalid/bool/just-t" or "encoder/bool/bool" ("valid/bool/*" selects a directory)'

begin "failing run"
sp test -decoder=false -run valid/array/empty
expect_status 1
expect_stdout_contains "FAIL"

begin "-script ends with 0 even with failures"
sp test -decoder=false -run valid/array/empty -script
expect_status 0
expect_stdout_contains "valid/array/empty"

begin "-json report"
sp test -decoder=false -run valid/array/empty -json
expect_status 1
check "JSON report is an object" test "$(head -c 1 "$OUT")" = "{"

begin "NO_COLOR set but empty does not count"
NO_COLOR= sp test -decoder=false -run valid/array/empty
expect_status 1
expect_stdout_contains "$ESC"

begin "NO_COLOR set and not empty turns escapes off"
NO_COLOR=1 sp test -decoder=false -run valid/array/empty
expect_status 1
expect_stdout_lacks "$ESC"

begin "-color always overrides NO_COLOR"
NO_COLOR=1 sp test -decoder=false -run valid/array/empty -color always
expect_status 1
expect_stdout_contains "$ESC"

begin "expected errors: a name that matches no test"
printf "'nope/never' = 'x'\n" >"$WORK/errors.toml"
sp test -decoder=false -run 'invalid/array/*' -errors errors.toml
expect_status 1
expect_stdout_empty
expect_stderr 'specprobe: errors didn'"'"'t match anything: ["invalid/nope/never"]'$'\n'

begin "expected errors: .json is read as JSON"
printf '{"array/no-close-01": ""}\n' >"$WORK/errors.json"
sp test -decoder=false -run invalid/array/no-close-01 -errors errors.json
expect_status 0

begin "expected errors: .JSON is read as TOML"
cp "$WORK/errors.json" "$WORK/errors.JSON"
sp test -decoder=false -run invalid/array/no-close-01 -errors errors.JSON
expect_status 1
expect_stdout_empty
expect_stderr_contains "specprobe: errors.JSON: "

begin "expected errors: a value that is not a string"
printf 'a = 1\n' >"$WORK/errors-int.toml"
sp test -decoder=false -errors errors-int.toml
expect_status 1
expect_stdout_empty
expect_stderr_contains 'not a string'

begin "expected errors: two entries for one test are refused, naming both"
rm -f "$WORK/ran"
printf '#!/bin/sh\ntouch ran\nexit 1\n' >"$WORK/cli-mark-dec"
chmod +x "$WORK/cli-mark-dec"
printf '{"array/no-close-01": "a", "invalid/array/no-close-01.toml": "b"}' >"$WORK/errors-twice.json"
sp test -decoder=./cli-mark-dec -errors errors-twice.json
expect_fatal 'errors name the test "invalid/array/no-close-01" twice: "array/no-close-01" and "invalid/array/no-close-01.toml"'
printf '{"array/no-close-01": "a", "array/no-close-01": "b"}' >"$WORK/errors-same.json"
sp test -decoder=./cli-mark-dec -errors errors-same.json
expect_fatal 'errors-same.json: key "array/no-close-01" is given twice'
expect_true "a test ran" test ! -e "$WORK/ran"

# ---- list ------------------------------------------------------------------

begin "list"
sp list
expect_status 0
expect_stderr_empty
save_stdout list-1.0.0
expect_stdout_lacks "encoder/"
check "each valid .json line is followed by its .toml line" \
  awk '/^valid\/.*\.json$/ { want = substr($0, 1, length($0) - 5) ".toml"; next }
       want != "" { if ($0 != want) exit 1; want = "" }
       END { exit want != "" }' "$OUT"
check "invalid tests come first" test "$(head -c 8 "$OUT")" = "invalid/"

for args in "list -toml 1.0" "list -toml latest" "ls -toml=1.0.0" "list ignored-positional"; do
  begin "same list for: specprobe $args"
  eval "sp $args"
  expect_status 0
  expect_stdout_file "$WORK/list-1.0.0"
done

begin "list -toml 1.1"
sp list -toml 1.1
expect_status 0
save_stdout list-1.1.0
expect_true "the 1.1.0 list differs from the 1.0.0 list" \
  not cmp -s "$WORK/list-1.0.0" "$WORK/list-1.1.0"

for version in 1.0.0 1.1.0; do
  begin "list equals the corpus file list of $version"
  if [[ -f $CORPUS_DIR/files-toml-$version ]]; then
    sp list -toml "$version"
    expect_stdout_file "$CORPUS_DIR/files-toml-$version"
  fi
done

begin "list -toml 2.0"
sp list -toml 2.0
expect_fatal 'probekit.Runner.Run: unknown version: "2.0" (supported: "1.0.0", "1.1.0")'

begin "list -json"
sp list -json
expect_status 0
check "JSON list opens with [" test "$(head -n 1 "$OUT")" = "["
check "JSON list closes with ]" test "$(tail -n 1 "$OUT")" = "]"
check "JSON list holds the paths of list in order, indented by four spaces" \
  cmp -s <(sed '1d;$d' "$OUT") <(sed 's/.*/    "&",/;$s/,$//' "$WORK/list-1.0.0")

# ---- copy ------------------------------------------------------------------

begin "copy without a directory"
sp copy
expect_fatal "need exactly one destination directory"

begin "copy with two directories"
sp cp a b
expect_fatal "need exactly one destination directory"

version_toml() {
  printf '# Update with:\n#     rm -r [this-dir]\n#     specprobe copy [this-dir]\n'
  printf "src     = '%s'\nversion = '%s'\n" "$HOME_PAGE" "$VERSION"
}

# Lists the files below a directory, relative to it, in byte order.
files_below() { (cd "$1" && find . -type f | sed 's|^\./||' | LC_ALL=C sort); }

begin "copy writes the list, .gitattributes and version.toml"
sp copy out/sub
expect_status 0
expect_stdout_empty
expect_stderr_empty
check "copied files are the list plus two" cmp -s <(files_below "$WORK/out/sub") \
  <(cat "$WORK/list-1.0.0" <(printf '.gitattributes\nversion.toml\n') | LC_ALL=C sort)
check "version.toml content" cmp -s "$WORK/out/sub/version.toml" <(version_toml)
check ".gitattributes is the corpus's" cmp -s "$WORK/out/sub/.gitattributes" \
  "$CORPUS_DIR/.gitattributes"
check "a copied test has the corpus bytes" cmp -s "$WORK/out/sub/valid/array/empty.json" \
  "$CORPUS_DIR/valid/array/empty.json"

begin "copy into an existing directory overwrites and keeps others"
printf 'old\n' >"$WORK/out/sub/valid/array/empty.toml"
printf 'mine\n' >"$WORK/out/sub/mine.txt"
printf 'old\n' >"$WORK/out/sub/version.toml"
sp copy out/sub
expect_status 0
check "overwritten test file" cmp -s "$WORK/out/sub/valid/array/empty.toml" \
  "$CORPUS_DIR/valid/array/empty.toml"
check "unrelated file kept" test "$(cat "$WORK/out/sub/mine.txt")" = mine
check "version.toml rewritten" cmp -s "$WORK/out/sub/version.toml" <(version_toml)

begin "copy -toml 1.1.0 names the program version, not the TOML version"
sp copy -toml 1.1.0 out11
expect_status 0
check "1.1.0 files" cmp -s <(files_below "$WORK/out11") \
  <(cat "$WORK/list-1.1.0" <(printf '.gitattributes\nversion.toml\n') | LC_ALL=C sort)
check "version.toml content" cmp -s "$WORK/out11/version.toml" <(version_toml)

begin "copy honours the file-creation mask"
(umask 027 && cd "$WORK" && "$SPECPROBE" copy masked) >"$OUT" 2>"$ERR"
status=$?
expect_status 0
check "directory mode 750" test "$(stat -c %a "$WORK/masked/valid/array")" = 750
check "test file mode 640" test "$(stat -c %a "$WORK/masked/valid/array/empty.toml")" = 640
check "version.toml mode 640" test "$(stat -c %a "$WORK/masked/version.toml")" = 640

begin "a destination beginning with - follows --"
sp copy -- -dash
expect_status 0
check "version.toml in -dash" test -f "$WORK/-dash/version.toml"

begin "a destination beginning with - is a flag without --"
sp copy -dash
expect_fatal 'unknown flag: "-dash"'

begin "copy fails where a file blocks the destination"
printf 'x' >"$WORK/blocker"
sp copy blocker/out
expect_status 1
expect_stderr_contains "specprobe: mkdir blocker: Not a directory"
