#!/usr/bin/env bash
# Memory and time of files made elsewhere: a test directory (-corpus) whose
# big test files are links to one file, and a 100 MB report read by
# matrix -from.
#
#   bash bench/foreign.sh [SPECPROBE...]
#
# Each SPECPROBE (default build/specprobe) is measured on the same files in
# one run, one after the other, so that two builds compare side by side.
# The reference decoder beside the first one makes the report. Peak memory
# is GNU time's maximum resident set size of specprobe (the largest of it and
# the processes it waited for).
set -eu

BINS=("$@")
[[ ${#BINS[@]} -eq 0 ]] && BINS=(build/specprobe)
DECODER=$(dirname "${BINS[0]}")/specprobe-toml-decoder
TIME=/usr/bin/time
[[ -x $TIME ]] || { echo "needs GNU time (Debian: time)" >&2; exit 2; }

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

# A directory of one valid test and twenty invalid ones, each a link to
# one file of SIZE MiB: big30 (past the 16 MiB cap of a test file) and
# big12 (within it).
for size in 30 12; do
  dir=$WORK/big$size
  mkdir -p "$dir/valid" "$dir/invalid"
  printf 'a = 1\n' >"$dir/valid/ok.toml"
  printf '{"a": {"type": "integer", "value": "1"}}\n' >"$dir/valid/ok.json"
  head -c $((size << 20)) /dev/zero | tr '\0' '#' >"$dir/file"
  for i in $(seq 1 20); do ln -s ../file "$dir/invalid/big-$i.toml"; done
done
# A decoder that rejects every document without reading it.
printf '#!/bin/sh\nexit 1\n' >"$WORK/reject"
chmod +x "$WORK/reject"

# A report of every test of TOML 1.0.0 with -v, grown to 100 MB with what a
# report may carry that the matrix does not need: each record gets a member
# of small objects, as another tool's report might add; and the report with
# one text of 100 MiB instead.
"${BINS[0]}" test -json -v -decoder "$DECODER" >"$WORK/report.json" || true
python3 - "$WORK/report.json" "$WORK/report-100mb.json" "$WORK/report-one-text.json" <<'EOF'
import json, sys
r = json.load(open(sys.argv[1]))
per = (100 << 20) // len(r["tests"]) // 14
for t in r["tests"]:
    t["trace"] = [{"at": n} for n in range(per)]
json.dump(r, open(sys.argv[2], "w"))
# The same report with one text of 100 MiB, which no report of ours holds.
for t in r["tests"]:
    del t["trace"]
r["tests"][0]["input"] = "x" * (100 << 20)
json.dump(r, open(sys.argv[3], "w"))
EOF
report_mb=$(($(stat -c %s "$WORK/report-100mb.json") >> 20))
text_mb=$(($(stat -c %s "$WORK/report-one-text.json") >> 20))

row() {
  local bin=$1 what=$2
  shift 2
  "$TIME" -f '%M %e' -o "$WORK/time" "$bin" "$@" >/dev/null 2>"$WORK/err" || true
  read -r kb secs < <(tail -n 1 "$WORK/time")
  local said
  said=$(grep -v '^Command exited' "$WORK/err" | tr '\n' ' ')
  said=${said//$WORK\//}
  said=${said:0:100}
  printf '| %s | %s | %d MiB | %s s | %s |\n' "$bin" "$what" $((kb / 1024)) "$secs" "${said:-}"
}

printf '| specprobe | run | peak RSS | wall time | standard error |\n|---|---|---:|---:|---|\n'
for bin in "${BINS[@]}"; do
  row "$bin" "list, 20 links to a 30 MiB file" list -corpus "$WORK/big30"
  row "$bin" "test, 20 links to a 30 MiB file" test -corpus "$WORK/big30" -decoder "$WORK/reject" -parallel 2 -timeout 60s
  row "$bin" "test, 20 links to a 12 MiB file" test -corpus "$WORK/big12" -decoder "$WORK/reject" -parallel 2 -timeout 60s
  row "$bin" "matrix -from, ${report_mb} MiB report" matrix -from "ref=$WORK/report-100mb.json"
  row "$bin" "matrix -from, ${text_mb} MiB report, one text" matrix -from "ref=$WORK/report-one-text.json"
done
