#!/usr/bin/env python3
"""Runs a command under watch for the hostile-program cases.

    watch.py MARK COMMAND [ARGS...]

The command runs with MARK in its environment (as SPECPROBE_E2E_MARK), so
every process it starts carries it too. Standard streams are passed through.
When the command has ended, one line goes to file descriptor 3:

    SECONDS PEAK-KILOBYTES LEFT

the wall time, the peak resident memory of the command (the largest of the
processes it waited for), and how many processes carrying MARK are still
alive. The exit status is the command's (128 + N after signal N).

    watch.py --count MARK AT-LEAST SECONDS

prints how many processes carrying MARK are alive, first waiting up to
SECONDS until there are AT-LEAST of them.

    watch.py --left MARK

prints how many processes carrying MARK are still alive.

A process that was killed is gone only once the system has run it again,
which on a busy machine takes a moment: what is left is counted once none
is, or after 5 s. The processes that the hostile programs leave behind
live for minutes.
"""
import os
import resource
import subprocess
import sys
import time


def marked_alive(mark):
    needle = ("SPECPROBE_E2E_MARK=" + mark).encode() + b"\0"
    n = 0
    for d in os.listdir("/proc"):
        if not d.isdigit():
            continue
        try:
            with open(f"/proc/{d}/environ", "rb") as f:
                if needle in f.read():
                    n += 1
        except OSError:
            pass  # gone, or a zombie
    return n


def count(mark, at_least, seconds):
    end = time.monotonic() + seconds
    while (n := marked_alive(mark)) < at_least and time.monotonic() < end:
        time.sleep(0.02)
    print(n)


def left(mark, seconds=5):
    end = time.monotonic() + seconds
    while (n := marked_alive(mark)) > 0 and time.monotonic() < end:
        time.sleep(0.02)
    return n


def main():
    if sys.argv[1] == "--count":
        count(sys.argv[2], float(sys.argv[3]), float(sys.argv[4]))
        return
    if sys.argv[1] == "--left":
        print(left(sys.argv[2]))
        return
    mark, argv = sys.argv[1], sys.argv[2:]
    env = dict(os.environ, SPECPROBE_E2E_MARK=mark)
    start = time.monotonic()
    proc = subprocess.Popen(argv, env=env)
    status = proc.wait()
    took = time.monotonic() - start
    peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
    with os.fdopen(3, "w") as report:
        report.write(f"{took:.2f} {peak} {left(mark)}\n")
    sys.exit(128 - status if status < 0 else status)


main()
