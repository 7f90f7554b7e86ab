#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for DURATION seconds.
#
#   fuzz/run.sh DURATION [TARGET...]
#
# Environment: BUILD_DIR (default build-fuzz in the repository), JOBS (targets
# run at the same time, default 1), NICE (niceness of the runs, default 0),
# KEEP_GOING=1 (go on after a finding, in libFuzzer's fork mode).
# Corpora grow in $BUILD_DIR/corpus/<target>, seeded from the test corpus
# and fuzz/seeds; findings land in $BUILD_DIR/findings/<target>/ (emptied
# at the start of each run) and logs in
# $BUILD_DIR/logs/. Exits 1 when any target found something.
set -euo pipefail

if [[ $# -lt 1 || ! $1 =~ ^[0-9]+$ ]]; then
  echo "usage: fuzz/run.sh DURATION [TARGET...]   (DURATION in seconds per target)" >&2
  exit 2
fi
duration=$1
shift
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=${BUILD_DIR:-$root/build-fuzz}
jobs=${JOBS:-1}
nice=${NICE:-0}
all=(toml_reader decoder_compare pretty_json glob flags duration terminal_text worker_answer json_report file_list
  expected_check finding_cause)
if (($#)); then targets=("$@"); else targets=("${all[@]}"); fi

CC=${CC:-clang} CXX=${CXX:-clang++} cmake -S "$root" -B "$build" -DSPECPROBE_FUZZ=ON \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j2 --target "${targets[@]/#/fuzz_}"

# Seeds: the corpus's TOML documents and JSON descriptions (for the
# comparison each description against itself, split by a NUL byte), and
# the hand-written cases in fuzz/seeds.
seed() {
  local target=$1 dir=$build/corpus/$1
  [[ -d $dir ]] && return
  mkdir -p "$dir"
  case $target in
    toml_reader | finding_cause)
      find "$root/tests" -name '*.toml' -exec cp -t "$dir" --backup=numbered {} + ;;
    pretty_json) find "$root/tests" -name '*.json' -exec cp -t "$dir" --backup=numbered {} + ;;
    file_list) cp "$root/tests/files-toml-1.0.0" "$root/tests/files-toml-1.1.0" "$dir/" ;;
    decoder_compare)
      local i=0 f
      while IFS= read -r -d '' f; do
        { cat "$f"; printf '\0'; cat "$f"; } >"$dir/seed-$((i++))"
      done < <(find "$root/tests" -name '*.json' -print0)
      ;;
  esac
  if [[ -d $here/seeds/$target ]]; then cp "$here/seeds/$target"/* "$dir/"; fi
}

run() {
  local target=$1
  # Findings of an earlier run are gone: fixed ones live on as unit tests.
  rm -rf "$build/findings/$target"
  mkdir -p "$build/findings/$target" "$build/logs"
  seed "$target"
  echo "fuzz_$target: ${duration}s"
  local keep=()
  [[ ${KEEP_GOING:-0} == 1 ]] && keep=(-fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1)
  nice -n "$nice" "$build/fuzz/fuzz_$target" -max_total_time="$duration" -timeout=10 \
    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$build/findings/$target/" \
    "${keep[@]}" "$build/corpus/$target" >"$build/logs/$target.log" 2>&1 || true
  if [[ -z $(ls -A "$build/findings/$target") ]]; then
    echo "fuzz_$target: no finding; $(grep -E '^(stat::number_of_executed_units|#[0-9]+: cov)' \
      "$build/logs/$target.log" | tail -1)"
  else
    echo "fuzz_$target: FINDING, see $build/logs/$target.log and $build/findings/$target/"
    return 1
  fi
}

status=0
pids=()
for target in "${targets[@]}"; do
  run "$target" &
  pids+=($!)
  if ((${#pids[@]} >= jobs)); then
    wait "${pids[0]}" || status=1
    pids=("${pids[@]:1}")
  fi
done
for pid in "${pids[@]}"; do wait "$pid" || status=1; done
exit $status
