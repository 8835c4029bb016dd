#!/usr/bin/env bash
# Runs the optimised benchmarks once and prints their figures. Lab benchmarks build their own
# namespaces, so this runs where the tests run (inside the isolated namespace of test.sh).
# Filter: VESSA_BENCH_FILTER=Echo scripts/run-benchmarks.sh
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bench="$root/build/bench/bench/vessa_benchmarks"
if [ -n "$(ip -4 route show default)$(ip -6 route show default)" ]; then
  echo "bench: refusing to run: this namespace has a default route to a real network" >&2
  exit 1
fi
echo "bench: running $(basename "$bench")"
"$bench" --benchmark_filter="${VESSA_BENCH_FILTER:-.}" --benchmark_counters_tabular=true
