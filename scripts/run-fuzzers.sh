#!/usr/bin/env bash
# Runs every fuzz target of the test build (scripts/run-fuzzer.sh), as many at once as there are
# cores. The test run runs them as tests (label fuzz); this is for longer runs:
#   VESSA_FUZZ_SECONDS=600 scripts/run-fuzzers.sh
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
jobs=$(nproc)
results=$(mktemp -d)
trap 'rm -rf "$results"' EXIT

count=0
for fuzzer in "$root"/build/test/tests/fuzz/*_fuzz; do
  [ -x "$fuzzer" ] || continue
  count=$((count + 1))
  ("$root/scripts/run-fuzzer.sh" "$fuzzer" && touch "$results/$(basename "$fuzzer").passed") &
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do
    wait -n || true
  done
done
wait
passed=$(find "$results" -name '*.passed' | wc -l)
failed=$((count - passed))
echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
