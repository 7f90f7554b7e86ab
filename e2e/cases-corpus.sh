# The whole corpus against our reference decoder and encoder (both TOML
# versions, zero failures), and against the tomllib example decoder, an
# independent reader of TOML 1.0.0. Sourced by run.sh.

for v in 1.0.0 1.1.0; do
  begin "reference programs pass every test of TOML $v"
  sp test -toml "$v" -timeout 20s \
    -decoder="$TOML_DECODER -toml=$v" -encoder="$TOML_ENCODER -toml=$v"
  expect_status 0
  case $v in
    1.0.0) valid=205 invalid=473 ;;
    1.1.0) valid=214 invalid=466 ;;
  esac
  expect_stdout_contains "  valid tests: $valid passed,  0 failed"
  expect_stdout_contains "encoder tests: $valid passed,  0 failed"
  expect_stdout_contains "invalid tests: $invalid passed,  0 failed"
done

# tomllib agrees with every verdict of TOML 1.0.0; a test it disagrees with
# must be looked at against the specification and then fixed or listed here
# with the reason (none is listed today).
# The interpreter is called by its own path: a version manager's "python3"
# may be a script that costs a second per start.
if python=$(python3 -c 'import sys, tomllib; print(sys.executable)' 2>/dev/null); then
  begin "tomllib example decoder passes every test of TOML 1.0.0"
  sp test -toml 1.0.0 -timeout 60s -decoder="$python -I $REPO_DIR/examples/tomllib_decoder.py"
  expect_status 0
  expect_stdout_contains "  valid tests: 205 passed,  0 failed"
  expect_stdout_contains "invalid tests: 473 passed,  0 failed"
fi

