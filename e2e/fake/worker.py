#!/usr/bin/env python3
"""A fake worker: answers every request the way MODE says.

    worker.py MODE [ARG]

Modes; ARG is a text that marks the input of the request that goes wrong,
"tab.arr" by default (of all invalid/array tests, extend-defined-aot holds it):
  reject      exit 1 with "rejected" on stderr: every invalid test passes
  slow-start  sleeps 1.5 s before the first request, then as reject
  crash-at    as reject, but killed by SIGSEGV on the marked request
  garbage     as reject, but the answer to the marked request is not JSON
  wrong-id    as reject, but the marked answer carries the id plus 1
  hang-at     as reject, but never answers the marked request
  flood       as reject, but the marked answer is one line of 17 MiB
  chatty      as reject, and writes "note N" on stderr before its Nth
              answer; the marked request is accepted (exit 0, "{}"), so
              that invalid test fails
  exit-after  as reject, but exits 0 after answering ARG requests
  idle-exit   as reject, but exits 0 once no request came for ARG seconds
  leave-helper  as reject, but first leaves a helper behind (a sleep in a
              session of its own whose parent ends at once, so that it is
              adopted by the tester)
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
arg = sys.argv[2] if len(sys.argv) > 2 else "tab.arr"
if mode == "slow-start":
    time.sleep(1.5)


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
    data = base64.b64decode(req["input"]).decode("utf-8", "replace")
    assert req["toml"] == os.environ.get("SPECPROBE_TOML_VERSION"), req["toml"]
    answer = {"id": req["id"], "exit": 1, "stderr": "rejected"}
    if mode == "leave-helper":
        subprocess.run(["sh", "-c", "setsid sleep 300 </dev/null >/dev/null 2>&1 &"], check=True)
    if arg in data:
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
    if mode == "chatty":
        print(f"note {count}", file=sys.stderr, flush=True)
        if arg in data:
            answer = {"id": req["id"], "exit": 0, "stdout": "{}"}
    sys.stdout.write(json.dumps(answer) + "\n")
    sys.stdout.flush()
    if mode == "exit-after" and str(count) == arg:
        sys.exit(0)
