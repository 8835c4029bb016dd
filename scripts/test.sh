#!/usr/bin/env bash
# Sets up, builds and runs every test. All tests run inside a fresh network namespace made here,
# with only loopback up, so no test can reach a real network.
#   ./scripts/test.sh              everything: the g++ check build, then the sanitizer build's tests and
#                                  every fuzz target
#   ./scripts/test.sh <ctest args> only those tests (e.g. -L unit, -R Mtr); builds only the test tree
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# Checked before anything is built: the namespaces need root.
if [ "$(id -u)" -ne 0 ]; then
  echo "test: the namespace lab needs root; run as root (or under sudo)" >&2
  exit 1
fi

"$root/scripts/setup.sh"
if [ $# -eq 0 ]; then
  "$root/scripts/build.sh" check
fi
"$root/scripts/build.sh" test
exec unshare --net --mount --propagation private -- "$root/scripts/in-test-namespace.sh" "$@"
