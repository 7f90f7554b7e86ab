#!/usr/bin/env bash
# Peak memory of whole runs whose decoder floods every test.
#
#   bash bench/memory.sh [SPECPROBE]
#
# SPECPROBE defaults to build/specprobe. Knobs, all optional:
#
#   PARALLEL  -parallel values (default "2 8 32")
#   FLOODS    decoders: nul-flood, json-flood (default both)
#   REPORTS   reports (default "-json text"): -json and text are the test
#             command's reports on standard output, junit is the JSON report
#             together with -junit FILE, matrix-json and matrix-html are the
#             matrix command's JSON document and its page (-html FILE)
#   IMPLS     implementations of the matrix runs (default "1 3"), each the
#             same flooding decoder under another name
#   RUN       a -run pattern ('invalid/*'); empty: the whole corpus
#
# Every run is TOML 1.0.0; standard output goes to /dev/null, a report
# file to a scratch directory. The peak resident memory is what GNU time reports for specprobe
# (the largest of it and the processes it waited for).
set -eu

SPECPROBE=${1:-build/specprobe}
PARALLEL=${PARALLEL:-2 8 32}
FLOODS=${FLOODS:-nul-flood json-flood}
REPORTS=${REPORTS:--json text}
IMPLS=${IMPLS:-1 3}
RUN=${RUN:-}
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

# Prints one table row for a run of specprobe with the given arguments.
measure() {
  local flood=$1 report=$2 p=$3
  shift 3
  "$TIME" -f '%M %e' -o "$WORK/time" "$SPECPROBE" "$@" >/dev/null 2>&1 || true
  read -r kb secs < <(tail -n 1 "$WORK/time")
  printf '| %s | %s | %s | %d MiB | %s s |\n' "$flood" "$report" "$p" $((kb / 1024)) "$secs"
}

printf '| decoder | report | -parallel | peak RSS | wall time |\n|---|---|---:|---:|---:|\n'
for flood in $FLOODS; do
  for p in $PARALLEL; do
    common=(-parallel "$p" -timeout 20s)
    [[ -n $RUN ]] && common+=(-run "$RUN")
    for report in $REPORTS; do
      case $report in
        -json | text | junit)
          args=(test -decoder="$WORK/$flood" "${common[@]}")
          [[ $report != text ]] && args+=(-json)
          [[ $report == junit ]] && args+=(-junit "$WORK/report.xml")
          measure "$flood" "${report#-}" "$p" "${args[@]}"
          ;;
        matrix-json | matrix-html)
          for n in $IMPLS; do
            args=(matrix "${common[@]}")
            for ((i = 1; i <= n; i++)); do args+=(-impl "impl$i=$WORK/$flood"); done
            [[ $report == matrix-json ]] && args+=(-json) || args+=(-html "$WORK/page.html")
            measure "$flood" "$report, $n impl." "$p" "${args[@]}"
          done
          ;;
        *)
          echo "unknown report $report" >&2
          exit 2
          ;;
      esac
    done
  done
done
