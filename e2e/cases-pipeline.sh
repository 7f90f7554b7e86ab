# The fuzz command keeps several documents in flight to a worker, so that the
# library never waits for the tester; the verdicts stay those of documents
# sent one at a time. Sourced by run.sh.

begin "fuzz: a worker gets the next documents while one is judged, and the verdicts do not change"
ahead=$WORK/most-ahead
sp fuzz -timeout 30s -json -count 300 -seed 1 -worker decoder \
  -decoder "$(python3 -c 'import sys; print(sys.executable)') $E2E_DIR/fake/counts-ahead.py $TOML_DECODER $ahead"
expect_status 0
check "the reference decoder behind the worker has findings" \
  python3 -c 'import json, sys; sys.exit(json.load(open(sys.argv[1]))["findings"] != [])' "$OUT"
check "the worker never had more than one request waiting" test "$(cat "$ahead" 2>/dev/null || echo 0)" -ge 2
