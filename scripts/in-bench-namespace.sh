#!/usr/bin/env bash
# Runs inside the isolated network and mount namespace that bench.sh makes: the optimised
# benchmarks, once, with their figures. Filter: VESSA_BENCH_FILTER=Echo
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bench="$root/build/bench/bench/vessa_benchmarks"

ip link set lo up
if [ -n "$(ip -4 route show default)$(ip -6 route show default)" ]; then
  echo "bench: refusing to run: this namespace has a default route to a real network" >&2
  exit 1
fi
# Namespaces the lab names, and their resolver files, stay inside this mount namespace.
mkdir -p /run/netns /etc/netns
mount -t tmpfs vessa-netns /run/netns
mount -t tmpfs vessa-etc-netns /etc/netns

echo "bench: running $(basename "$bench")"
"$bench" --benchmark_filter="${VESSA_BENCH_FILTER:-.}" --benchmark_counters_tabular=true
