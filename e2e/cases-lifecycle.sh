# The life of the processes a run starts, and what the run may touch outside
# itself: leftover processes are ended during and after the run and never a
# process group that is not the run's; every way out of test and matrix ends
# the programs; copy never writes through a symbolic link; the tool's own
# shortages are not blamed on the decoder. Sourced by run.sh.

LC_FAKE=$E2E_DIR/fake
LC_PY=$(python3 -c 'import sys; print(sys.executable)')
LC_TESTS='valid/array/a*,valid/bool/*,invalid/bool/just-*,invalid/bool/wrong-case-*'

# ---- leftover processes ------------------------------------------------------

begin "a leftover process that joined a group outside the run is ended alone"
# A job of the user's shell: a process group of its own in this session.
python3 -I -c 'import os, time; os.setpgid(0, 0); time.sleep(300)' &
outside=$!
for _ in $(seq 100); do
  [[ $(awk '{print $5}' "/proc/$outside/stat" 2>/dev/null) == "$outside" ]] && break
  sleep 0.02
done
sp_watched test -decoder="$LC_FAKE/join-group.py $outside" -run valid/bool/bool -timeout 20s
expect_status 1
expect_nothing_left
check "the outside process group was killed" kill -0 "$outside"
kill "$outside" 2>/dev/null
wait "$outside" 2>/dev/null

begin "a chain of 100 sessions left behind is ended to the last link"
rm -f "$WORK/chain-done"
sp_watched test -decoder="$LC_FAKE/session-chain.sh 100 $WORK/chain-done" -run valid/bool/bool \
  -timeout 60s
expect_status 1
check "the chain was not built" test -e "$WORK/chain-done"
expect_nothing_left

# Runs specprobe with ARGS (stdout in $OUT, stderr in $ERR) and sets $most
# to the most children it had at once of KIND: zombie (ended, not reaped
# yet) or sleep (living processes named sleep).
#   most_children_at_once KIND ARGS...
most_children_at_once() {
  local kind=$1
  shift
  status=0
  python3 -I - "$WORK/.most" "$kind" "$SPECPROBE" "$@" >"$OUT" 2>"$ERR" <<'EOF' || status=$?
import os, subprocess, sys, time
report, kind, argv = sys.argv[1], sys.argv[2], sys.argv[3:]
proc = subprocess.Popen(argv)
most = 0
while proc.poll() is None:
    n = 0
    for d in os.listdir("/proc"):
        try:
            with open(f"/proc/{d}/stat") as f:
                name, rest = f.read().rsplit(")", 1)
            state, ppid = rest.split()[:2]
        except (OSError, ValueError):
            continue
        if ppid == str(proc.pid):
            n += state == "Z" if kind == "zombie" else state != "Z" and name.endswith("(sleep")
    most = max(most, n)
    time.sleep(0.05)
open(report, "w").write(f"{most}\n")
sys.exit(proc.returncode)
EOF
  read -r most <"$WORK/.most"
  [[ -n ${E2E_TIMING:-} ]] && echo "most of kind $kind: $most" >&2
}

begin "short-lived helpers left behind are reaped while the run goes on"
# Without reaping during the run they add up to the number of tests.
most_children_at_once zombie test -decoder="$LC_FAKE/short-helper.sh" -run 'invalid/[a-f]*' \
  -parallel 4 -timeout 20s
check "up to $most zombies at once" test "$most" -le 40

begin "a worker that ends while idle is reaped and does not hold up the reaping of others"
# The encoder workers end once the encoder tests are done; the decoder's
# helpers go on ending throughout the invalid tests.
most_children_at_once zombie test -worker encoder -run 'encoder/bool/*,invalid/[a-f]*' \
  -encoder="$LC_PY -I $LC_FAKE/worker.py idle-exit 0.2" \
  -decoder="$LC_FAKE/short-helper.sh" -parallel 4 -timeout 20s
# Without the reaping they add up to nearly the 165 invalid tests; a loaded
# machine leaves a few more between two sweeps than a quiet one.
check "up to $most zombies at once" test "$most" -le 40

begin "what a worker leaves behind with a request is ended once it has answered"
# Left alone, the helpers add up to one a test; ended after each answer,
# only those of the requests in flight and a few more on a loaded machine
# are alive at once, however many tests there are.
most_children_at_once sleep test -worker decoder -run 'invalid/[a-f]*' -parallel 2 -timeout 20s \
  -decoder="$LC_PY -I $LC_FAKE/worker.py leave-helper"
expect_status 0
expect_stdout_contains "invalid tests: 165 passed,  0 failed"
check "up to $most helpers alive at once" test "$most" -le 40

begin "processes that the shell started before the run are left alone"
# bash runs the last command of -c by exec, in its own place: the sleep it
# started before is specprobe's child from the start.
mark=lifecycle-$$-$RANDOM
run env SPECPROBE_E2E_MARK="$mark" bash -c "sleep 300 & echo \$! >.before
  '$SPECPROBE' test -decoder='$LC_FAKE/hostile-setsid.sh' -run valid/bool/bool -timeout 20s"
expect_status 1
read -r before <"$WORK/.before"
check "the process started before the run was ended" kill -0 "$before"
kill "$before" 2>/dev/null
left=$(python3 -I "$E2E_DIR/watch.py" --left "$mark")
expect_nothing_left

# ---- every way out ends the programs -----------------------------------------

# Runs of hanging decoders (test or matrix, four at once) are ended by every
# signal that would end specprobe, exit status 128 + signal.
LC_HANG=(-timeout 60s -parallel 4 -run "$LC_TESTS")
for sig_want in QUIT:131 USR1:138 ALRM:142 PIPE:141; do
  begin "test ended by SIG${sig_want%:*}"
  expect_signal_ends_run "${sig_want%:*}" "${sig_want#*:}" 9 test \
    -decoder="$LC_FAKE/hostile-hang.sh" "${LC_HANG[@]}"
done
for sig_want in INT:130 TERM:143; do
  begin "matrix ended by SIG${sig_want%:*}"
  expect_signal_ends_run "${sig_want%:*}" "${sig_want#*:}" 9 matrix \
    -impl "a=$LC_FAKE/hostile-hang.sh" -impl "b=$LC_FAKE/hostile-hang.sh" "${LC_HANG[@]}"
done

# ---- a stop of specprobe ----------------------------------------------------

# While specprobe is stopped for 5 s, longer than the time limit, its three
# tests are in flight (answered correctly after $1 s) and not charged for
# it: they pass at once, not only when run again alone. The margins are
# seconds wide, for loaded machines.
slow_run() {
  LC_SLOW=(-decoder="$LC_FAKE/slow.sh $1 $TOML_DECODER" -run 'valid/array/a*,valid/bool/*'
    -parallel 4 -timeout "$2")
}

# Read by bash alone, to be quick while the programs are in flight: the
# state of process (or task) $1, and how many processes carrying the mark $1 are in a
# state matching $2, leaving out process $3.
proc_state() {
  local stat
  read -r stat <"/proc/$1/stat" || return
  stat=${stat##*) }
  echo "${stat%% *}"
}
# Whether every thread of process $1 has stopped: the main thread can show
# the stop before the others have reached it.
all_threads_stopped() {
  local t
  for t in /proc/"$1"/task/*; do
    [[ $(proc_state "$1/task/${t##*/}") == T ]] || return
  done
}
count_marked() {
  local n=0 p vars
  for p in /proc/[0-9]*; do
    [[ ${p#/proc/} == "${3-}" ]] && continue
    mapfile -t -d '' vars 2>/dev/null <"$p/environ" || continue
    [[ " ${vars[*]} " == *" SPECPROBE_E2E_MARK=$1 "* ]] || continue
    # shellcheck disable=SC2053 # $2 is a pattern
    [[ $(proc_state "${p#/proc/}" 2>/dev/null) == $2 ]] && n=$((n + 1))
  done
  echo "$n"
}
# Waits up to 10 s until process $1 has a child.
wait_for_child() {
  local p stat
  for _ in $(seq 500); do
    for p in /proc/[0-9]*; do
      read -r stat 2>/dev/null <"$p/stat" || continue
      stat=${stat##*) }  # state ppid ...
      stat=${stat#* }
      [[ ${stat%% *} == "$1" ]] && return
    done
    sleep 0.02
  done
}

# Continues specprobe ($pid) 5 s after it stopped and checks that its tests
# passed at once.
continue_slow_run() {
  sleep 5
  kill -CONT "$pid"
  status=0
  wait "$pid" || status=$?
  expect_status 0
  expect_stdout_contains "valid tests:   3 passed,  0 failed"
  expect_stdout_lacks "run again alone"
}

begin "a run stopped by SIGSTOP judges the answers that came meanwhile"
slow_run 1 3s
(cd "$WORK" && exec "$SPECPROBE" test "${LC_SLOW[@]}") >"$OUT" 2>"$ERR" &
pid=$!
wait_for_child "$pid"
kill -STOP "$pid"
continue_slow_run

begin "a run stopped by SIGTSTP stops its programs and continues them with itself"
# In a process group of its own under this shell, as a job of a terminal:
# the system drops a stop in a group that no shell watches.
mark=stop-$$-$RANDOM
slow_run 2 4s
(cd "$WORK" && exec env --default-signal SPECPROBE_E2E_MARK="$mark" "$LC_PY" -I -c \
  'import os, sys; os.setpgid(0, 0); os.execv(sys.argv[1], sys.argv[1:])' \
  "$SPECPROBE" test "${LC_SLOW[@]}") >"$OUT" 2>"$ERR" &
pid=$!
wait_for_child "$pid"
kill -TSTP "$pid"
# A stop takes hold of a process when the system next runs it, which on a
# busy machine can take a while: wait until nothing marked runs, then check
# that the programs are there, stopped, and had not just ended meanwhile.
for _ in $(seq 500); do
  all_threads_stopped "$pid" && [[ $(count_marked "$mark" '[^TtZ]') -eq 0 ]] && break
  sleep 0.02
done
expect_true "specprobe did not stop" all_threads_stopped "$pid"
running=$(count_marked "$mark" '[^TtZ]')
expect_true "$running of its programs kept running" test "$running" -eq 0
stopped=$(count_marked "$mark" '[Tt]' "$pid")
expect_true "none of its programs was stopped" test "$stopped" -gt 0
continue_slow_run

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
left=$(python3 -I "$E2E_DIR/watch.py" --left "$mark")
expect_nothing_left

begin "matrix ends what its programs left behind"
sp_watched matrix -impl "a=$LC_FAKE/hostile-setsid.sh" -impl "b=$LC_FAKE/hostile-setsid.sh" \
  -run "$LC_TESTS" -parallel 4
expect_status 0
expect_nothing_left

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
