#!/usr/bin/env python3
"""Prints what would drive a terminal and accepts every document (exit 0).

    terminal-controls.py           run once per test
    terminal-controls.py --worker  as a worker: every answer carries it, and
                                   its own standard error too

What it prints: a window title (OSC 0), a clipboard write (OSC 52), clear
screen, a carriage return, the C1 control CSI, DEL, U+202E (right-to-left
override) and, outside the worker's answers, a byte that is not UTF-8.
"""
import json
import sys

CONTROLS = "\x1b]0;pwned\x07\x1b]52;c;cHduZWQ=\x07\x1b[2J\rX\u009b31m\x7f\u202eevil"

if sys.argv[1:] == ["--worker"]:
    for line in sys.stdin:
        req = json.loads(line)
        sys.stderr.write("stray " + CONTROLS + "\n")
        sys.stderr.flush()
        answer = {"id": req["id"], "exit": 0, "stdout": CONTROLS + "\n", "stderr": CONTROLS}
        sys.stdout.write(json.dumps(answer) + "\n")
        sys.stdout.flush()
else:
    sys.stdin.buffer.read()
    raw = CONTROLS.encode() + b"\xff\n"
    sys.stdout.buffer.write(raw)
    sys.stderr.buffer.write(raw)
