#!/usr/bin/env bash
# Peak memory of whole runs whose decoder floods every test.
#
#   bash bench/memory.sh [SPECPROBE]
#
# SPECPROBE defaults to build/specprobe; PARALLEL, FLOODS and REPORTS narrow
# the runs (defaults "2 8 32", "nul-flood json-flood", "-json text"). For each flood and each -parallel
# value, one whole TOML 1.0.0 run with the JSON report (the report that
# grows most with big outputs) and one with the text report, both written
# to /dev/null. The peak resident memory is what GNU time reports for
# specprobe (the largest of it and the processes it waited for).
set -eu

SPECPROBE=${1:-build/specprobe}
PARALLEL=${PARALLEL:-2 8 32}
FLOODS=${FLOODS:-nul-flood json-flood}
REPORTS=${REPORTS:--json text}
TIME=/usr/bin/time
[[ -x $TIME ]] || { echo "needs GNU time (Debian: time)" >&2; exit 2; }

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
# 1 MiB of NUL bytes on standard output, exit 0.
cat >"$WORK/nul-flood" <<'EOS'
#!/bin/sh
cat >/dev/null
head -c 1048576 /dev/zero
EOS
# A 63 MiB JSON array of 22 million empty objects, exit 0.
cat >"$WORK/json-flood" <<'EOS'
#!/bin/sh
cat >/dev/null
printf '['
yes '{},' | head -n 22000000 | tr -d '\n'
printf '{}]\n'
EOS
chmod +x "$WORK/nul-flood" "$WORK/json-flood"

printf '| decoder | report | -parallel | peak RSS | wall time |\n|---|---|---:|---:|---:|\n'
for flood in $FLOODS; do
  for p in $PARALLEL; do
    for report in $REPORTS; do
      args=(test -decoder="$WORK/$flood" -parallel "$p" -timeout 20s)
      [[ $report == -json ]] && args+=(-json)
      "$TIME" -f '%M %e' -o "$WORK/time" "$SPECPROBE" "${args[@]}" >/dev/null 2>&1 || true
      read -r kb secs < <(tail -n 1 "$WORK/time")
      printf '| %s | %s | %s | %d MiB | %s s |\n' "$flood" "${report#-}" "$p" $((kb / 1024)) "$secs"
    done
  done
done
