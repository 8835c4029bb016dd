#!/usr/bin/env bash
# Runs every fuzz target for a short, bounded time from its seed corpus, as many at once as there
# are cores. Longer runs:
#   VESSA_FUZZ_SECONDS=600 scripts/run-fuzzers.sh
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
seconds=${VESSA_FUZZ_SECONDS:-10}
jobs=$(nproc)
results=$(mktemp -d)
trap 'rm -rf "$results"' EXIT

run_one() {
  local fuzzer=$1 name work
  name=$(basename "$fuzzer")
  work="$results/$name.corpus"
  mkdir -p "$work"
  if [ -d "$root/tests/fuzz/corpus/$name" ]; then
    cp -r "$root/tests/fuzz/corpus/$name"/. "$work"/
  fi
  if "$fuzzer" -max_total_time="$seconds" -rss_limit_mb=2048 -print_final_stats=0 "$work" >"$results/$name.log" 2>&1; then
    echo "fuzz: $name ok"
    touch "$results/$name.passed"
  else
    echo "fuzz: $name FAILED"
    tail -n 40 "$results/$name.log"
  fi
  rm -rf "$work"
}

count=0
for fuzzer in "$root"/build/test/tests/fuzz/*_fuzz; do
  [ -x "$fuzzer" ] || continue
  count=$((count + 1))
  run_one "$fuzzer" &
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do
    wait -n || true
  done
done
wait
passed=$(find "$results" -name '*.passed' | wc -l)
failed=$((count - passed))
echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
