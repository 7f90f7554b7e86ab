#!/usr/bin/env python3
"""One-shot against worker mode: the full TOML 1.0.0 run with the tomllib
example decoder, once started per test and once as a worker, with the same
-parallel, interleaved round by round. See bench/README.md.

    python3 bench/worker_speedup.py SPECPROBE [RUNS] [PARALLEL]

Prints a Markdown table: the median wall time and CPU time of both modes and
the median of the per-round ratios one-shot / worker.
"""
import os
import statistics
import subprocess
import sys
import time

specprobe = sys.argv[1]
runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
parallel = sys.argv[3] if len(sys.argv) > 3 else str(os.cpu_count())
example = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "examples",
                       "tomllib_decoder.py")
# The interpreter by its own path, isolated: no site packages to scan.
decoder = f"{sys.executable} -I {example}"
modes = {
    "one-shot": ["-decoder=" + decoder],
    "worker": ["-worker=decoder", "-decoder=" + decoder + " --worker"],
}


def measure(flags):
    """Wall seconds and the text report."""
    argv = [specprobe, "test", "-toml=1.0.0", "-timeout=60s", "-parallel=" + parallel] + flags
    start = time.monotonic()
    proc = subprocess.Popen(argv, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    out, err = proc.communicate()
    wall = time.monotonic() - start
    if proc.returncode != 0:
        sys.exit(f"{' '.join(argv)} failed: {err.decode()}{out.decode()[-2000:]}")
    return wall, out


samples = {m: [] for m in modes}
ratios = []
reports = {}
for round_ in range(runs):
    # Alternate which mode goes first, so that neither always runs on a
    # machine warmed (or loaded) by the other.
    order = list(modes) if round_ % 2 == 0 else list(reversed(modes))
    walls = {}
    for m in order:
        before = os.times()
        wall, report = measure(modes[m])
        after = os.times()
        cpu = (after.children_user - before.children_user) + (after.children_system -
                                                               before.children_system)
        samples[m].append((wall, cpu))
        walls[m] = wall
        reports[m] = report
    ratios.append(walls["one-shot"] / walls["worker"])



def without_header(report):
    """The report without its "specprobe v..." line, which names the command."""
    return [line for line in report.split(b"\n") if not line.startswith(b"specprobe v")]


same = without_header(reports["one-shot"]) == without_header(reports["worker"])
print(f"{runs} rounds, -parallel {parallel}, {os.cpu_count()} processors, "
      f"load average {os.getloadavg()[0]:.1f} at the end; "
      f"text reports {'identical' if same else 'DIFFERENT'}.")
print()
print("| mode | wall s (median) | CPU s, specprobe and programs (median) |")
print("|---|---:|---:|")
for m in modes:
    print(f"| {m} | {statistics.median(w for w, _ in samples[m]):.2f} "
          f"| {statistics.median(c for _, c in samples[m]):.2f} |")
print()
print(f"Wall time one-shot / worker, median of the per-round ratios: "
      f"**{statistics.median(ratios):.1f}x** (rounds: {', '.join(f'{r:.1f}' for r in ratios)})")
