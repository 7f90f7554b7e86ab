#!/usr/bin/env python3
"""Two builds of specprobe on the same run, interleaved round by round. See
bench/README.md.

    python3 bench/side_by_side.py OLD NEW [RUNS] -- ARGS...

runs `OLD ARGS...` and `NEW ARGS...` RUNS times each (5 by default), the
order alternating from round to round, and prints a Markdown table: the
median wall time and own CPU time (user and system of specprobe itself, its
programs not counted) of both, and the medians of the per-round ratios
NEW / OLD. Every run must end with the same exit status in both builds.
"""
import os
import statistics
import subprocess
import sys
import time

if "--" not in sys.argv[3:5]:
    sys.exit(__doc__)
dash = sys.argv.index("--", 3)
builds = {"old": sys.argv[1], "new": sys.argv[2]}
runs = int(sys.argv[3]) if dash == 4 else 5
args = sys.argv[dash + 1:]
ticks = os.sysconf("SC_CLK_TCK")


def measure(program):
    """Wall seconds, own CPU seconds and the exit status of one run."""
    start = time.monotonic()
    proc = subprocess.Popen([program] + args, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    # Ended but not reaped: its own CPU time is still there to read.
    os.waitid(os.P_PID, proc.pid, os.WEXITED | os.WNOWAIT)
    wall = time.monotonic() - start
    with open(f"/proc/{proc.pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    cpu = (int(fields[11]) + int(fields[12])) / ticks  # utime, stime
    return wall, cpu, proc.wait()


samples = {b: [] for b in builds}
wall_ratios, cpu_ratios = [], []
for round_ in range(runs):
    order = list(builds) if round_ % 2 == 0 else list(reversed(builds))
    got = {b: measure(builds[b]) for b in order}
    if got["old"][2] != got["new"][2]:
        sys.exit(f"exit status {got['old'][2]} (old) against {got['new'][2]} (new)")
    for b in builds:
        samples[b].append(got[b])
    wall_ratios.append(got["new"][0] / got["old"][0])
    if got["old"][1] > 0:
        cpu_ratios.append(got["new"][1] / got["old"][1])

print(f"`specprobe {' '.join(args)}`, {runs} rounds\n")
print("| build | wall s (median) | own CPU s (median) |")
print("|---|---:|---:|")
for b in builds:
    walls = [s[0] for s in samples[b]]
    cpus = [s[1] for s in samples[b]]
    print(f"| {b} | {statistics.median(walls):.3f} | {statistics.median(cpus):.3f} |")
print(f"\nnew / old, median of the per-round ratios: wall **{statistics.median(wall_ratios):.3f}**"
      + (f", own CPU **{statistics.median(cpu_ratios):.3f}**" if cpu_ratios else ""))
