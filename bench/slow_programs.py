#!/usr/bin/env python3
"""Programs that are slow or loud, run by two builds of specprobe side by
side: the time a whole run takes, and whether the verdicts are the same.
See bench/README.md.

    python3 bench/slow_programs.py BEFORE AFTER TOML-DECODER [RUNS]

BEFORE and AFTER are two specprobe executables (an older build and this
one). Each round runs every case with both, in alternating order; the
table gives the median wall time of each and the median of the per-round
ratios BEFORE / AFTER, and says whether the tallies of the text reports
were the same in every round.
"""
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

before, after, decoder = sys.argv[1:4]
runs = int(sys.argv[4]) if len(sys.argv) > 4 else 3
work = tempfile.mkdtemp(prefix="specprobe-slow-")


def program(name, body):
    path = os.path.join(work, name)
    with open(path, "w") as f:
        f.write("#!/bin/sh\n" + body + "\n")
    os.chmod(path, 0o755)
    return path


EIGHT = ("valid/bool/bool,valid/string/empty,valid/integer/zero,valid/float/zero,"
         "invalid/bool/just-t,invalid/bool/just-f,invalid/bool/almost-true,invalid/bool/almost-false")
FORTY_SEVEN = "valid/string/*,valid/array/*,valid/bool/*,valid/integer/zero,valid/integer/integer"
cases = [
    ("starts in 2 s, 8 tests, -parallel 2, limit 1s",
     [f"-decoder={program('start-2s', f'sleep 2; exec {decoder}')}", "-parallel=2", "-run=" + EIGHT]),
    ("answers after 350 ms, 47 tests, -parallel 2, limit 300ms",
     [f"-decoder={program('late-350ms', f'sleep 0.35; exec {decoder}')}", "-parallel=2",
      "-timeout=300ms", "-run=" + FORTY_SEVEN]),
    # 60 MiB at about 40 MB/s: past the limit before the output limit
    # (16 MiB at -parallel 2) stops it.
    ("writes 60 MiB per answer, 47 tests, -parallel 2, limit 300ms",
     [f"-decoder={program('flood-60mib', 'cat >/dev/null; for i in $(seq 60); do head -c 1048576 /dev/zero; sleep 0.025; done')}",
      "-parallel=2", "-timeout=300ms", "-run=" + FORTY_SEVEN]),
]


def measure(specprobe, flags):
    """Wall seconds and the tallies of the text report."""
    start = time.monotonic()
    proc = subprocess.run([specprobe, "test", "-color=never"] + flags, stdout=subprocess.PIPE,
                          stderr=subprocess.DEVNULL)
    wall = time.monotonic() - start
    tallies = re.findall(rb"^(?:  valid|encoder|invalid) tests:.*$", proc.stdout, re.M)
    return wall, tallies


print("| case | before: wall s (median) | after: wall s (median) | before / after (median) | same verdicts |")
print("|---|---:|---:|---:|---|")
for name, flags in cases:
    walls = {before: [], after: []}
    ratios, same = [], True
    for round_ in range(runs):
        order = [before, after] if round_ % 2 == 0 else [after, before]
        got = {}
        for sp in order:
            got[sp] = measure(sp, flags)
            walls[sp].append(got[sp][0])
        ratios.append(got[before][0] / got[after][0])
        same = same and got[before][1] == got[after][1]
    print(f"| {name} | {statistics.median(walls[before]):.1f} | "
          f"{statistics.median(walls[after]):.1f} | {statistics.median(ratios):.2f}x | "
          f"{'yes' if same else 'no'} |", flush=True)
shutil.rmtree(work)
