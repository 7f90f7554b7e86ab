# Cases of the verdicts themselves: the exit status decides, the encoder's
# output is read by the run's TOML version, fractions of a second cut to
# milliseconds pass, an empty selection stops, the known-failures script
# reproduces its run, and a program that cannot be started stops the run
# with one error. Sourced by run.sh.

VD_FAKE=$E2E_DIR/fake

# ---- the exit status is the verdict ------------------------------------------

begin "a decoder that warns on standard error is judged by its exit status"
sp test -decoder "$VD_FAKE/warn.sh $TOML_DECODER" -run 'valid/bool/bool,invalid/bool/just-t' \
  -color=never
expect_status 0
expect_stdout_contains "  valid tests:   1 passed,  0 failed"
expect_stdout_contains "invalid tests:   1 passed,  0 failed"

begin "a decoder that warns and accepts an invalid document fails, the warning shown beside"
sp test -decoder "$VD_FAKE/warn.sh $VD_FAKE/respond.sh {}" -run invalid/bool/just-t -color=never
expect_status 1
expect_stdout_contains "FAIL invalid/bool/just-t
     Expected an error, but no error was reported."
expect_stdout_contains "(stdout):
        1 │ {}

     stderr from the decoder (PID "
expect_stdout_contains "        1 │ DEBUG: starting"
expect_stdout_contains "invalid tests:   0 passed,  1 failed"
sp test -decoder "$VD_FAKE/warn.sh $VD_FAKE/respond.sh {}" -run invalid/bool/just-t -json
expect_status 1
expect_stdout_contains '"output": "{}\n",
            "stderr": "DEBUG: starting\n",'

# ---- the encoder's output is TOML of the run's version ------------------------

begin "an encoder writing the 1.1.0 escape \\x fails in a 1.0.0 run and passes in a 1.1.0 run"
sp test -decoder "$TOML_DECODER" -encoder "$VD_FAKE/escape-x.sh $TOML_ENCODER" \
  -run encoder/string/simple -color=never
expect_status 1
expect_stdout_contains "FAIL encoder/string/simple (encoder)"
expect_stdout_contains "decode TOML from encoder:"
expect_stdout_contains 'answer = "This is a simple string\x2E"'
sp test -decoder "$TOML_DECODER" -encoder "$VD_FAKE/escape-x.sh $TOML_ENCODER" \
  -run encoder/string/simple -toml 1.1 -color=never
expect_status 0
expect_stdout_contains "encoder tests:   1 passed,  0 failed"

# ---- fractions of a second -----------------------------------------------------

VD_TIMES='valid/spec-1.0.0/*-time-0,encoder/spec-1.0.0/*-time-0'

begin "times cut to milliseconds pass, decoder and encoder"
sp test -decoder "$VD_FAKE/fraction.sh cut $TOML_DECODER" \
  -encoder "$VD_FAKE/fraction.sh cut $TOML_ENCODER" -run "$VD_TIMES" -color=never
expect_status 0
expect_stdout_contains "  valid tests:   3 passed,  0 failed"
expect_stdout_contains "encoder tests:   3 passed,  0 failed"

begin "times rounded to milliseconds fail with the values"
sp test -decoder "$VD_FAKE/fraction.sh round $TOML_DECODER" \
  -encoder "$VD_FAKE/fraction.sh round $TOML_ENCODER" -run "$VD_TIMES" -color=never
expect_status 1
expect_stdout_contains "  valid tests:   0 passed,  3 failed"
expect_stdout_contains "encoder tests:   0 passed,  3 failed"
expect_stdout_contains 'Values for key "lt2" don'"'"'t match:
       Expected:     00:32:00.999999
       Your decoder: 00:32:01'
expect_stdout_contains 'Values for key "lt2" differ:
       Expected:     00:32:00.999999 (datetime)
       Your encoder: 00:32:01 (datetime)'

# ---- what a failure says -------------------------------------------------------

VD_REWRITE="$VD_FAKE/rewrite.sh"

begin "a decoder test's failure names the decoder and shows local values as written"
sp test -decoder "$VD_REWRITE s/\"0001-01-01\"/\"0001-01-01T00:00:00Z\"/ $TOML_DECODER" \
  -run valid/datetime/edge -color=never
expect_status 1
expect_stdout_contains 'Malformed output from your decoder: key "first-date" is not a datetime: "0001-01-01T00:00:00Z"'
sp test -decoder "$VD_REWRITE s/T23:59:59\"/T23:59:58\"/ $TOML_DECODER" \
  -run valid/datetime/edge -color=never
expect_status 1
expect_stdout_contains 'Values for key "last-local" don'"'"'t match:
       Expected:     9999-12-31 23:59:59
       Your decoder: 9999-12-31 23:59:58'
expect_stdout_lacks "Your encoder"

# -int-as-float: the program cannot tell 1 from 1.0, so either is right where
# the other was asked; what a float holds beyond that is still judged.
begin "-int-as-float: integers described as integers or as floats both pass"
sp test -decoder "$TOML_DECODER" -int-as-float -run 'valid/integer/*,valid/float/*' -color=never
expect_status 0
sp test -decoder "$VD_REWRITE s/\"integer\"/\"float\"/g $TOML_DECODER" -int-as-float \
  -run 'valid/integer/*,valid/float/*' -color=never
expect_status 0

begin "-int-as-float: an encoder that writes -0.0 as the integer 0 loses its sign"
# Whole floats written as integers, the way String(x) writes a JavaScript
# number: right, but for the sign of zero.
sp test -decoder "$TOML_DECODER" -int-as-float -run encoder/float/zero -color=never \
  -encoder "$VD_REWRITE s/=[[:space:]]*-\{0,1\}\([0-9]*\)\.0\$/=\1/ $TOML_ENCODER"
expect_status 1
expect_stdout_contains 'FAIL encoder/float/zero (encoder)
     Values for key "exponent-minus" differ:
       Expected:     -0 (float)
       Your encoder: 0 (integer)'
expect_stdout_contains "     output from the encoder (PID "

begin "a string with a line feed is shown quoted in a failure, on one line"
sp test -decoder "$TOML_DECODER" -encoder "$VD_REWRITE s/|\\\\n/|X/ $TOML_ENCODER" \
  -run encoder/string/escapes -color=never
expect_status 1
expect_stdout_contains 'Values for key "newline" differ:
       Expected:     "|\n." (string)
       Your encoder: |X. (string)'

begin "a value given as an array names the expected type; places in arrays have indices"
sp test -decoder "$VD_REWRITE /\"plain\"/{N;N;N;s/{.*}/[]/;} $TOML_DECODER" \
  -run valid/float/zero -color=never
expect_status 1
expect_stdout_contains 'Key "plain" (type "float"):
       Expected:     {"type": "float", "value": "0"}
       Your decoder: array'
sp test -decoder "$VD_REWRITE s/\"Nail\"/\"Nails\"/ $TOML_DECODER" \
  -run valid/spec-1.0.0/array-of-tables-0 -json
expect_status 1
expect_stdout_contains '"failure": "Values for key \"products[2].name\" don'"'"'t match:\n  Expected:     Nail\n  Your decoder: Nails",
            "key": "products[2].name",'

begin "a valid test the decoder rejected shows the expected answer"
sp test -decoder "$VD_FAKE/respond.sh '' rejected\\n 1" -run valid/bool/bool -color=never
expect_status 1
expect_stdout_contains '     want:
        1 │ {
        2 │     "f": {"type": "bool", "value": "false"},'
expect_stdout_lacks "<empty>"

# ---- TOML 1.1.0 as written --------------------------------------------------------

# A document that is not well-formed UTF-8 "must be rejected (preferably) or
# have ill-formed byte sequences replaced with U+FFFD" in TOML 1.1.0; TOML
# 1.0.0 asks for rejection only.
VD_PY=$(python3 -c 'import sys; print(sys.executable)')
begin "TOML 1.1.0: a decoder that reads ill-formed UTF-8 as U+FFFD passes; 1.0.0 wants an error"
sp test -toml 1.1 -run 'invalid/encoding/*' -color=never -timeout 20s \
  -decoder "$VD_PY $VD_FAKE/replace-utf8.py - $TOML_DECODER -toml=1.1"
expect_status 0
expect_stdout_contains "invalid tests:  14 passed,  0 failed"
sp test -toml 1.0 -run 'invalid/encoding/bad-utf8-in-string' -color=never -timeout 20s \
  -decoder "$VD_PY $VD_FAKE/replace-utf8.py - $TOML_DECODER -toml=1.0"
expect_status 1
expect_stdout_contains "     Expected an error, but no error was reported."
# Another character in place of U+FFFD is neither.
sp test -toml 1.1 -run 'invalid/encoding/bad-utf8-in-string' -color=never -timeout 20s \
  -decoder "$VD_PY $VD_FAKE/replace-utf8.py ? $TOML_DECODER -toml=1.1"
expect_status 1
expect_stdout_contains '     Expected an error, or the document read with U+FFFD in place of its ill-formed UTF-8 (TOML 1.1.0 allows either), but the answer is neither:
       Values for key "bad" don'"'"'t match:
       Expected:     �
       Your decoder: ?'

begin "a test whose value the program cannot represent fails as a limit of the program"
printf '#!/bin/sh\necho "year 0 is out of range" >&2\nexit 3\n' >"$WORK/year-0.sh"
chmod +x "$WORK/year-0.sh"
sp test -decoder "$WORK/year-0.sh" -run 'valid/bool/bool,valid/spec-1.0.0/*' -color=never -brief
expect_status 1
expect_stdout_contains "FAIL valid/bool/bool: the decoder cannot represent a value of this test in its language (exit status 3): a limit of the program around the library, not a fault of the library"
expect_stdout_contains " of the failed tests hold values that the program cannot represent in its language (exit status 3): limits of the program, not faults of the library"$'\n'
sp test -decoder "$WORK/year-0.sh" -run valid/bool/bool -json
expect_status 1
expect_stdout_contains '"cannot_represent": 1,'
expect_stdout_contains '"output": "year 0 is out of range\n",'
sp test -worker decoder -decoder "$(printf '%s %s no-local-date %s' "$(command -v python3)" \
  "$VD_FAKE/planted.py" "$TOML_DECODER")" -run 'valid/spec-1.0.0/local-date-0' -color=never
expect_status 1
expect_stdout_contains "the decoder cannot represent a value of this test in its language (exit status 3)"
expect_stdout_contains "this language has no local dates"
expect_stdout_contains "1 of the failed tests holds a value that the program cannot represent in its language (exit status 3): a limit of the program, not a fault of the library"$'\n'

# ---- the selection -------------------------------------------------------------

begin "-run that selects no test stops and shows how names look"
sp test -decoder "$TOML_DECODER" -run valid/bool
expect_fatal '-run selects no test of TOML 1.0.0: ["valid/bool"]; a pattern matches whole test names, such as "valid/bool/bool", "invalid/bool/just-t" or "encoder/bool/bool" ("valid/bool/*" selects a directory)'

begin "-run with a file name as list prints it runs that test"
sp test -decoder "$TOML_DECODER" -run valid/bool/bool.toml -color=never
expect_status 0
expect_stdout_contains "  valid tests:   1 passed,  0 failed"

# ---- the known-failures script reproduces its run --------------------------------

begin "the known-failures script carries the flags that shape verdicts and passes at once"
# A decoder that describes every number as a float, as a JavaScript one
# does, and gets one value wrong. It needs -int-as-float, which leaves out
# the test of 64-bit integers (it would pass here, and the script's
# -skip-must-err must not demand that it fail); the test skipped with -skip
# passes too, and is no known failure either.
mkdir -p "$WORK/it's \$dir"
printf '"bool/just-t" = "Exit 1"\n' >"$WORK/it's \$dir/errors.toml"
cat >"$WORK/js-decoder" <<EOF
#!/usr/bin/env bash
set -o pipefail
"$TOML_DECODER" | sed -e 's/"integer"/"float"/' -e 's/"-42"/"-43"/'
EOF
chmod +x "$WORK/js-decoder"
sp test -decoder ./js-decoder -script -int-as-float -timeout 5s -parallel 2 \
  -run 'valid/integer/*,invalid/bool/*' -skip valid/integer/zero -errors "it's \$dir/errors.toml"
expect_status 0
save_stdout known-failures.sh
expect_stdout_contains "flags=(
	-timeout='5s'
	-int-as-float
	-errors='it'\\''s \$dir/errors.toml'
	-run='valid/integer/*,invalid/bool/*'
	-skip-always='valid/integer/zero'
	-parallel='2'
)"
expect_stdout_contains "	# Failing \"valid\" tests
	-skip 'valid/integer/integer'
)"
run env PATH="$(dirname "$SPECPROBE"):$PATH" bash known-failures.sh -color=never
expect_status 0
expect_stdout_contains "skipped tests: "
expect_stdout_contains "  valid tests:   3 passed,  0 failed"
expect_stdout_lacks "FAIL"

# ---- programs that cannot be started ------------------------------------------

printf '#!/bin/sh\necho {}\n' >"$WORK/not-executable.sh"
chmod 0644 "$WORK/not-executable.sh"
printf '#!/usr/bin/nodee\n' >"$WORK/bad-interpreter.mjs"
chmod 0755 "$WORK/bad-interpreter.mjs"
for c in './smol-decodr.mjs|no such file or directory' \
  'smol-decodr|executable file not found in $PATH' \
  './not-executable.sh|permission denied' \
  './bad-interpreter.mjs|bad interpreter "/usr/bin/nodee": no such file or directory'; do
  begin "a decoder that cannot be started stops the run: ${c%%|*}"
  sp test -decoder "${c%%|*} --flag" -json
  expect_fatal "cannot start the decoder \"${c%%|*}\": ${c#*|}"
done

begin "an encoder that cannot be started stops the run, unless no encoder test runs"
sp test -decoder "$TOML_DECODER" -encoder ./missing-encoder
expect_fatal 'cannot start the encoder "./missing-encoder": no such file or directory'
sp test -decoder "$TOML_DECODER" -encoder ./missing-encoder -run valid/bool/bool -color=never
expect_status 0

begin "a matrix implementation that cannot be started stops the matrix before any run"
sp matrix -impl "ref=$TOML_DECODER" -impl 'typo=./smol-decodr.mjs'
expect_fatal '-impl "typo": cannot start the decoder "./smol-decodr.mjs": no such file or directory'
