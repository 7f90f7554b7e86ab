# Report files (-junit, -html) and what their names lead to: a regular file
# is replaced when the report is complete, a device, FIFO, socket or one of
# specprobe's own descriptors is written directly, anything else is refused
# before the run; a file that fails after the run costs nothing else. Sourced
# by run.sh.
#
# Every target here is made in $WORK: no case can touch a file of the system,
# whatever the program does.

FILES_RUN='valid/bool/*,invalid/bool/just-t'
# A decoder that leaves a mark when it runs at all.
cat >"$WORK/files-mark-dec" <<EOF
#!/bin/sh
touch "$WORK/files-ran"
exec "$TOML_DECODER"
EOF
chmod +x "$WORK/files-mark-dec"
FILES_DEC=-decoder=$WORK/files-mark-dec

junit_well_formed() {
  python3 -I -c '
import sys, xml.dom.minidom
xml.dom.minidom.parseString(open(sys.argv[1], "rb").read())' "$1"
}
is_fifo() { test -p "$1"; }
is_link() { test -L "$1"; }
is_socket() { test -S "$1"; }
is_char_device() { test -c "$1"; }

begin "report files: a directory or a name ending in / is refused before the run"
mkdir -p "$WORK/files-dir"
for target in files-dir files-dir/ no-such-dir/; do
  rm -f "$WORK/files-ran"
  sp test "$FILES_DEC" -run "$FILES_RUN" -junit "$target"
  expect_fatal "open $target: Is a directory"
  expect_true "a test ran for -junit $target" test ! -e "$WORK/files-ran"
  rm -f "$WORK/files-ran"
  sp matrix -impl "a=$WORK/files-mark-dec" -run "$FILES_RUN" -html "$target"
  expect_fatal "open $target: Is a directory"
  expect_true "a test ran for -html $target" test ! -e "$WORK/files-ran"
done
check "nothing was left in the directory" test -z "$(ls -A "$WORK/files-dir")"

begin "report files: a FIFO is written into, not replaced"
for kind in junit html; do
  rm -f "$WORK/files-fifo" "$WORK/files-fifo-got"
  mkfifo "$WORK/files-fifo"
  # The reader gives up after a while, should the FIFO never be written.
  timeout 20 cat "$WORK/files-fifo" >"$WORK/files-fifo-got" &
  reader=$!
  if [[ $kind == junit ]]; then
    sp test "$FILES_DEC" -run "$FILES_RUN" -junit files-fifo
    expect_stdout_contains "  valid tests:   1 passed,  0 failed"
  else
    sp matrix -impl "a=$TOML_DECODER" -run "$FILES_RUN" -html files-fifo
  fi
  expect_status 0
  expect_stderr_empty
  wait "$reader"
  check "-$kind: the FIFO is still a FIFO" is_fifo "$WORK/files-fifo"
  if [[ $kind == junit ]]; then
    check "-junit: the reader got the JUnit document" junit_well_formed "$WORK/files-fifo-got"
  else
    check "-html: the reader got the page" grep -q '^<!DOCTYPE html>' "$WORK/files-fifo-got"
  fi
done

begin "report files: a link to an own descriptor writes to it and stays a link"
# What /dev/stdout is, in a place of our own.
ln -sfn /proc/self/fd/1 "$WORK/files-stdout"
sp test "$FILES_DEC" -run "$FILES_RUN" -junit files-stdout
expect_status 0
expect_stderr_empty
check "the link is still a link" is_link "$WORK/files-stdout"
check "stdout holds the JUnit document, then the text report" python3 -I -c '
import sys, xml.dom.minidom
data = open(sys.argv[1]).read()
head, sep, report = data.partition("</testsuites>\n")
assert sep and head.startswith("<?xml"), data[:200]
xml.dom.minidom.parseString(head + sep)
assert report.startswith("specprobe v") and "  valid tests:   1 passed,  0 failed" in report, report
' "$OUT"
# Through a pipe, as with -junit /dev/stdout | reader or -junit >(reader).
status=0
(cd "$WORK" && "$SPECPROBE" test "$FILES_DEC" -run "$FILES_RUN" -json -junit files-stdout |
  cat >"$OUT") 2>"$ERR" || status=$?
expect_status 0
expect_stderr_empty
check "the link is still a link after the pipe" is_link "$WORK/files-stdout"
expect_stdout_contains "</testsuites>"$'\n''{'

begin "report files: a socket is connected to, not replaced"
rm -f "$WORK/files-sock" "$WORK/files-sock-got"
python3 -I - "$WORK/files-sock" "$WORK/files-sock-got" <<'EOF' &
import os, socket, sys
s = socket.socket(socket.AF_UNIX)
s.bind(sys.argv[1] + ".new")
s.listen(1)
os.rename(sys.argv[1] + ".new", sys.argv[1])  # there once it listens
s.settimeout(20)
conn, _ = s.accept()
with open(sys.argv[2], "wb") as out:
    while data := conn.recv(65536):
        out.write(data)
EOF
listener=$!
for _ in $(seq 100); do [[ -S $WORK/files-sock ]] && break; sleep 0.1; done
sp test "$FILES_DEC" -run "$FILES_RUN" -junit files-sock
expect_status 0
expect_stderr_empty
wait "$listener"
check "the socket is still a socket" is_socket "$WORK/files-sock"
check "the listener got the JUnit document" junit_well_formed "$WORK/files-sock-got"

if [[ $(id -u) -eq 0 ]]; then
  begin "report files: a character device stays one; a full one fails after the report"
  # Private copies of /dev/null and /dev/full.
  rm -f "$WORK/files-null" "$WORK/files-full"
  mknod "$WORK/files-null" c 1 3
  mknod "$WORK/files-full" c 1 7
  sp test "$FILES_DEC" -run "$FILES_RUN" -junit files-null
  expect_status 0
  check "the null device is still a character device" is_char_device "$WORK/files-null"
  for form in "" -json -script; do
    sp test "$FILES_DEC" -run "$FILES_RUN" -junit files-full $form
    expect_status 1
    expect_stderr "specprobe: write files-full: No space left on device"$'\n'
    case $form in
      -json) expect_stdout_contains '"passed_valid": 1,' ;;
      -script) expect_stdout_contains "skip=()" ;;
      *) expect_stdout_contains "  valid tests:   1 passed,  0 failed" ;;
    esac
  done
  sp matrix -impl "a=$TOML_DECODER" -run "$FILES_RUN" -html files-full
  expect_status 1
  expect_stdout_contains "No disagreements among 2 tests."
  expect_stderr "specprobe: write files-full: No space left on device"$'\n'
  check "the full device is still a character device" is_char_device "$WORK/files-full"
fi

begin "report files: the page is written before standard output"
rm -f "$WORK/files-page.html"
status=0
# The reader is gone before the report comes: SIGPIPE ends specprobe at its
# first write to standard output.
(cd "$WORK" && "$SPECPROBE" matrix -impl "a=$TOML_DECODER" -run "$FILES_RUN" -json \
  -html files-page.html | true) 2>"$ERR" || status=$?
check "the page is complete" python3 -I -c '
import sys
assert open(sys.argv[1]).read().rstrip().endswith("</html>")' "$WORK/files-page.html"

begin "report files: names of the greatest length"
max=$(getconf NAME_MAX "$WORK")
for length in $((max - 8)) "$max"; do
  name=$(printf 'r%.0s' $(seq "$length"))
  sp test "$FILES_DEC" -run "$FILES_RUN" -junit "$name"
  expect_status 0
  expect_stderr_empty
  check "-junit of $length bytes is well-formed" junit_well_formed "$WORK/$name"
  rm -f "$WORK/$name"
  sp matrix -impl "a=$TOML_DECODER" -run "$FILES_RUN" -html "$name"
  expect_status 0
  expect_stderr_empty
  check "-html of $length bytes is written" grep -q '^<!DOCTYPE html>' "$WORK/$name"
  rm -f "$WORK/$name"
done
