#!/usr/bin/env bash
# Runs one fuzz target for a short, bounded time from a copy of its seed corpus (libFuzzer adds the
# inputs it finds to the folder it is given). Inputs that crash or run slowly are kept in
# artifacts/ beside the target. The test run runs every target this way; a longer run of one:
#   VESSA_FUZZ_SECONDS=600 scripts/run-fuzzer.sh build/test/tests/fuzz/dns_answer_fuzz
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
fuzzer=${1:?usage: run-fuzzer.sh <fuzz target>}
seconds=${VESSA_FUZZ_SECONDS:-10}
name=$(basename "$fuzzer")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/corpus"
if [ -d "$root/tests/fuzz/corpus/$name" ]; then
  cp -r "$root/tests/fuzz/corpus/$name"/. "$work/corpus"/
fi
artifacts="$(cd "$(dirname "$fuzzer")" && pwd)/artifacts"
mkdir -p "$artifacts"
# libFuzzer reports every new input it finds; only a failure's end is worth showing.
if "$fuzzer" -max_total_time="$seconds" -rss_limit_mb=2048 -print_final_stats=0 -artifact_prefix="$artifacts/" \
  "$work/corpus" >"$work/log" 2>&1; then
  echo "fuzz: $name ok"
else
  status=$?
  echo "fuzz: $name FAILED"
  tail -n 40 "$work/log"
  exit $status
fi
