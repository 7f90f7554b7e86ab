# The life of the processes a run starts, and what the run may touch outside
# itself: leftover processes are ended during and after the run and never a
# process group that is not the run's; every way out of test and matrix ends
# the programs; copy never writes through a symbolic link; the tool's own
# shortages are not blamed on the decoder. Sourced by run.sh.

LC_PY=$(python3 -c 'import sys; print(sys.executable)')
LC_FAKE=$E2E_DIR/fake
LC_TESTS='valid/array/a*,valid/bool/*,invalid/bool/just-*,invalid/bool/wrong-case-*'

# Runs specprobe like sp, with a mark that every process it starts inherits;
# $left is then how many marked processes are still alive (see watch.py).
lc_watched() {
  local mark=lifecycle-$$-$RANDOM
  status=0
  (cd "$WORK" && "$LC_PY" -I "$E2E_DIR/watch.py" "$mark" "$SPECPROBE" "$@") \
    >"$OUT" 2>"$ERR" 3>"$WORK/.watch" || status=$?
  read -r _ _ left <"$WORK/.watch"
}

lc_nothing_left() {
  check "$left processes of the run are still alive" test "$left" -eq 0
}

# ---- leftover processes ------------------------------------------------------

begin "a leftover process that joined a group outside the run is ended alone"
# A job of the user's shell: a process group of its own in this session.
"$LC_PY" -I -c 'import os, time; os.setpgid(0, 0); time.sleep(300)' &
outside=$!
for _ in $(seq 100); do
  [[ $(awk '{print $5}' "/proc/$outside/stat" 2>/dev/null) == "$outside" ]] && break
  sleep 0.02
done
lc_watched test -decoder="$LC_FAKE/join-group.py $outside" -run valid/bool/bool -timeout 20s
expect_status 1
lc_nothing_left
check "the outside process group was killed" kill -0 "$outside"
kill "$outside" 2>/dev/null
wait "$outside" 2>/dev/null

begin "a chain of 100 sessions left behind is ended to the last link"
rm -f "$WORK/chain-done"
lc_watched test -decoder="$LC_FAKE/session-chain.sh 100 $WORK/chain-done" -run valid/bool/bool \
  -timeout 60s
expect_status 1
check "the chain was not built" test -e "$WORK/chain-done"
lc_nothing_left

begin "short-lived helpers left behind are reaped while the run goes on"
# The most zombies that specprobe holds at once during a run whose every
# test leaves one; without reaping during the run they add up to the number
# of tests.
"$LC_PY" -I - "$WORK/.zombies" "$SPECPROBE" test -decoder="$LC_FAKE/short-helper.sh" \
  -run 'invalid/[a-f]*' -parallel 4 -timeout 20s >"$OUT" 2>"$ERR" <<'EOF'
import os, subprocess, sys, time
report, argv = sys.argv[1], sys.argv[2:]
proc = subprocess.Popen(argv, stdout=subprocess.DEVNULL)
most = 0
while proc.poll() is None:
    n = 0
    for d in os.listdir("/proc"):
        try:
            with open(f"/proc/{d}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except (OSError, IndexError):
            continue
        n += fields[0] == "Z" and fields[1] == str(proc.pid)
    most = max(most, n)
    time.sleep(0.05)
open(report, "w").write(f"{most}\n")
EOF
read -r most_zombies <"$WORK/.zombies"
[[ -n ${E2E_TIMING:-} ]] && echo "most zombies: $most_zombies" >&2
check "up to $most_zombies zombies at once" test "$most_zombies" -le 40

# ---- every way out ends the programs -----------------------------------------

# Starts a run of hanging decoders (test or matrix), sends the signal once
# they run, and checks that specprobe ends them all and exits at once with
# 128 + signal.
lc_signalled() {
  local command=$1 sig=$2 want=$3
  begin "$command ended by SIG$sig"
  local mark=lifecycle-$$-$RANDOM
  local args=(test -decoder="$LC_FAKE/hostile-hang.sh")
  [[ $command == matrix ]] &&
    args=(matrix -impl "a=$LC_FAKE/hostile-hang.sh" -impl "b=$LC_FAKE/hostile-hang.sh")
  (cd "$WORK" && exec env --default-signal SPECPROBE_E2E_MARK="$mark" "$SPECPROBE" "${args[@]}" \
    -timeout 60s -parallel 4 -run "$LC_TESTS") >"$OUT" 2>"$ERR" &
  local pid=$!
  # Wait until the four programs run (each a shell and its sleep).
  "$LC_PY" -I "$E2E_DIR/watch.py" --count "$mark" 9 10 >/dev/null
  local start=$SECONDS
  kill -"$sig" "$pid"
  status=0
  wait "$pid" || status=$?
  expect_status "$want"
  check "took $((SECONDS - start))s to stop" test $((SECONDS - start)) -le 2
  expect_stdout_empty
  expect_stderr_empty
  sleep 0.1
  left=$("$LC_PY" -I "$E2E_DIR/watch.py" --count "$mark")
  lc_nothing_left
}
lc_signalled test QUIT 131
lc_signalled test USR1 138
lc_signalled test ALRM 142
lc_signalled test PIPE 141
lc_signalled matrix INT 130
lc_signalled matrix TERM 143

begin "the progress line on a pipe that was closed does not end the run"
# The reader takes the first line and goes; the next line meets a closed
# pipe while programs run.
mark=lifecycle-$$-$RANDOM
status=0
(cd "$WORK" && exec env SPECPROBE_E2E_MARK="$mark" "$SPECPROBE" test -progress always \
  -decoder="$LC_FAKE/hostile-late.sh 0.3" -run "$LC_TESTS" -parallel 2 -timeout 5s) \
  >"$OUT" 2> >(head -c 1 >/dev/null) || status=$?
expect_status 1
expect_stdout_contains "invalid tests:"
sleep 0.1
left=$("$LC_PY" -I "$E2E_DIR/watch.py" --count "$mark")
lc_nothing_left

begin "matrix ends what its programs left behind"
lc_watched matrix -impl "a=$LC_FAKE/hostile-setsid.sh" -impl "b=$LC_FAKE/hostile-setsid.sh" \
  -run "$LC_TESTS" -parallel 4
expect_status 0
lc_nothing_left

# ---- the tool's own limits ---------------------------------------------------

begin "too few open files for -parallel lowers it, once, and the tests pass"
run bash -c "ulimit -n 24 && exec '$SPECPROBE' test -decoder='$TOML_DECODER' -run '$LC_TESTS' -parallel 50"
expect_status 0
check "one line on stderr" test "$(wc -l <"$ERR")" -eq 1
expect_stderr_contains "specprobe: -parallel 50 lowered to "
expect_stderr_contains ": the open-file limit (24) allows no more"

begin "a negative -timeout is refused"
for command in test matrix; do
  args=(-decoder=x)
  [[ $command == matrix ]] && args=(-impl a=x -impl b=y)
  sp "$command" "${args[@]}" -timeout=-1s
  expect_fatal 'invalid value for -timeout: "-1s" (must be 0 or more)'
done

begin "matrix refuses implementation names that are not UTF-8"
sp matrix -impl $'a\xff=x' -impl $'a\xfe=x'
expect_fatal '-impl "a\xff=x": the name is not valid UTF-8'

# ---- copy and symbolic links -------------------------------------------------

begin "copy replaces symbolic links in the destination and never writes through them"
rm -rf "$WORK/linked" "$WORK/elsewhere"
mkdir -p "$WORK/linked/valid/bool" "$WORK/elsewhere/dir"
printf 'keep\n' >"$WORK/elsewhere/file"
ln -s ../elsewhere/file "$WORK/linked/version.toml"
ln -s "$WORK/elsewhere/file" "$WORK/linked/valid/bool/bool.toml"
ln -s "$WORK/elsewhere/dir" "$WORK/linked/invalid"
sp copy linked
expect_status 0
expect_stderr_empty
check "the file a link pointed to was written" test "$(cat "$WORK/elsewhere/file")" = keep
check "the directory a link pointed to was written" test -z "$(ls -A "$WORK/elsewhere/dir")"
for path in version.toml valid/bool/bool.toml; do
  check "$path is not a regular file" test -f "$WORK/linked/$path" -a ! -L "$WORK/linked/$path"
done
check "invalid is not a directory" test -d "$WORK/linked/invalid" -a ! -L "$WORK/linked/invalid"
check "the copy is incomplete" cmp -s "$CORPUS_DIR/valid/bool/bool.toml" "$WORK/linked/valid/bool/bool.toml"
check "invalid tests missing" test -s "$WORK/linked/invalid/bool/just-t.toml"
check "version.toml lacks the version" grep -q '^version = ' "$WORK/linked/version.toml"
