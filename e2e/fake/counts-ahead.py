#!/usr/bin/env python3
"""A worker that counts how far ahead the tester writes its requests.

    counts-ahead.py REFERENCE-DECODER FILE

Passes every request on to the reference decoder (itself started once as a
worker) and gives back its answer. When it takes a request, it counts the
requests already there beside it; at its end it writes the most it saw to
FILE.
"""
import os
import subprocess
import sys

reference = subprocess.Popen([sys.argv[1], "-worker"], stdin=subprocess.PIPE,
                             stdout=subprocess.PIPE)
most = 0
buffered = b""
while True:
    while b"\n" not in buffered:
        more = os.read(0, 1 << 16)
        if not more:
            break
        buffered += more
    if b"\n" not in buffered:
        break
    most = max(most, buffered.count(b"\n"))
    line, buffered = buffered.split(b"\n", 1)
    reference.stdin.write(line + b"\n")
    reference.stdin.flush()
    sys.stdout.buffer.write(reference.stdout.readline())
    sys.stdout.flush()
with open(sys.argv[2], "w") as f:
    f.write(f"{most}\n")
