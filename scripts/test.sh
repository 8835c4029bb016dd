#!/usr/bin/env bash
# Sets up, builds and runs every test. All tests run inside a fresh network namespace made here,
# with only loopback up, so no test can reach a real network.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

"$root/scripts/setup.sh"
"$root/scripts/build.sh" test
if compgen -G "$root/tests/fuzz/*_fuzz.cpp" >/dev/null; then
  "$root/scripts/build.sh" fuzz
fi
if compgen -G "$root/bench/*_bench.cpp" >/dev/null; then
  "$root/scripts/build.sh" bench
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "test: the namespace lab needs root; run as root (or under sudo)" >&2
  exit 1
fi
exec unshare --net --mount --propagation private -- "$root/scripts/in-test-namespace.sh" "$@"
