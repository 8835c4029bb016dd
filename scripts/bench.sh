#!/usr/bin/env bash
# Sets up, builds the optimised benchmarks and runs them once, printing their figures (some side by
# side with Debian's tools on the same lab link). Like the tests, they run inside a fresh network
# namespace made here: lab benchmarks build their own namespaces inside it.
#   ./scripts/bench.sh             every benchmark
#   ./scripts/bench.sh Echo        only those whose name matches (a Google Benchmark filter)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

if [ "$(id -u)" -ne 0 ]; then
  echo "bench: the namespace lab needs root; run as root (or under sudo)" >&2
  exit 1
fi

"$root/scripts/setup.sh"
"$root/scripts/build.sh" bench
export VESSA_BENCH_FILTER="${1:-.}"
exec unshare --net --mount --propagation private -- "$root/scripts/in-bench-namespace.sh"
