#!/usr/bin/env python3
"""A fake worker: answers every request the way MODE says.

    worker.py MODE [ARG]

The marked request is the one whose input holds "tab.arr" (of all
invalid/array tests, extend-defined-aot); ARG is the parameter of a mode.
Modes:
  reject        exit 1 with "rejected" on stderr: every invalid test passes
  slow-start    sleeps 1.5 s before the first request, then as reject
  crash-at      as reject, but killed by SIGSEGV on the marked request
  garbage       as reject, but the answer to the marked request is not JSON
  wrong-id      as reject, but the marked answer carries the id plus 1
  hang-at       as reject, but never answers the marked request
  flood         as reject, but the marked answer is one line of 17 MiB
  chatty        as reject, and writes "note N" on stderr before its Nth
                answer; the marked request is accepted (exit 0, "{}"), so
                that invalid test fails
  exit-after    as reject, but exits 0 after answering ARG requests
  idle-exit     as reject, but exits 0 once no request came for ARG seconds
  leave-helper  as reject, but first leaves a helper behind (a sleep in a
                session of its own whose parent ends at once, so that it is
                adopted by the tester)
  recycle-log   as reject, but after ARG answers it writes a log line on
                stderr and exits 0 a moment later, without reading again
  recycle-crash as reject, but after ARG answers it dies by SIGSEGV a
                moment later, without reading again (a crash in its clean-up)
  extra-at      as reject, but the marked request is answered twice
  early-at      as reject, but right after the marked answer it also sends
                one for the next id (exit 0, "{}") before that request came
  no-flush      as reject, but its answers stay in its output buffer
  echo-stderr   rejects with the input as its message on stderr; bytes that
                are not UTF-8 go as lone surrogates (json.dumps escapes them)
  big-stderr    rejects with ARG MiB of control characters on stderr
  at-exit       as reject; when its input ends it writes "done" to the file
                ARG after a moment of clean-up
  slots-at      as reject, but on the marked request it creates ARG/go and
                waits until ARG/full exists, then answers and exits 0
Every request is checked: its toml member must be SPECPROBE_TOML_VERSION.
"""
import base64
import json
import os
import select
import signal
import subprocess
import sys
import time

mode = sys.argv[1]
arg = sys.argv[2] if len(sys.argv) > 2 else ""
marker = "tab.arr"
if mode == "slow-start":
    time.sleep(1.5)
if mode == "no-flush":
    sys.stdout = open(sys.stdout.fileno(), "w", buffering=1 << 20, closefd=False)


def send(*answers):
    # One write, so that the lines arrive together.
    sys.stdout.write("".join(json.dumps(a) + "\n" for a in answers))
    if mode != "no-flush":
        sys.stdout.flush()


def requests():
    while True:
        if mode == "idle-exit" and not select.select([sys.stdin], [], [], float(arg))[0]:
            return
        line = sys.stdin.readline()
        if not line:
            return
        yield line


count = 0
for line in requests():
    count += 1
    req = json.loads(line)
    raw = base64.b64decode(req["input"])
    data = raw.decode("utf-8", "replace")
    assert req["toml"] == os.environ.get("SPECPROBE_TOML_VERSION"), req["toml"]
    answer = {"id": req["id"], "exit": 1, "stderr": "rejected"}
    if mode == "leave-helper":
        subprocess.run(["sh", "-c", "setsid sleep 300 </dev/null >/dev/null 2>&1 &"], check=True)
    if mode == "echo-stderr":
        answer["stderr"] = raw.decode("utf-8", "surrogateescape")
    if mode == "big-stderr":
        answer["stderr"] = "\x01" * (int(arg) << 20)
    if marker in data:
        if mode == "crash-at":
            os.kill(os.getpid(), signal.SIGSEGV)
        if mode == "garbage":
            sys.stdout.write("this is not JSON\n")
            sys.stdout.flush()
            continue
        if mode == "wrong-id":
            answer["id"] += 1
        if mode == "hang-at":
            time.sleep(60)
        if mode == "flood":
            answer["stderr"] = "x" * (17 << 20)
        if mode == "slots-at":
            open(os.path.join(arg, "go"), "w").close()
            for _ in range(400):
                if os.path.exists(os.path.join(arg, "full")):
                    break
                time.sleep(0.05)
    if mode == "chatty":
        print(f"note {count}", file=sys.stderr, flush=True)
        if marker in data:
            answer = {"id": req["id"], "exit": 0, "stdout": "{}"}
    if mode == "extra-at" and marker in data:
        send(answer, answer)
    elif mode == "early-at" and marker in data:
        send(answer, {"id": req["id"] + 1, "exit": 0, "stdout": "{}"})
    else:
        send(answer)
    if mode == "exit-after" and str(count) == arg:
        sys.exit(0)
    if mode == "slots-at" and marker in data:
        sys.exit(0)
    if mode in ("recycle-log", "recycle-crash") and str(count) == arg:
        # The next request is on its way by now; it is never read.
        time.sleep(0.2)
        if mode == "recycle-log":
            print("recycling after", count, "requests", file=sys.stderr, flush=True)
            sys.exit(0)
        os.kill(os.getpid(), signal.SIGSEGV)

if mode == "at-exit":
    time.sleep(0.3)
    with open(arg, "w") as f:
        f.write("done\n")
