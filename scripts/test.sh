#!/usr/bin/env bash
# Sets up, builds and runs every test. All tests run inside a fresh network namespace made here,
# with only loopback up, so no test can reach a real network.
#   ./scripts/test.sh              everything: the sanitizer build's tests and every fuzz target, with
#                                  the g++ check build beside them
#   ./scripts/test.sh <ctest args> only those tests (e.g. -L unit, -R Mtr); builds only the test tree
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# Checked before anything is built: the namespaces need root.
if [ "$(id -u)" -ne 0 ]; then
  echo "test: the namespace lab needs root; run as root (or under sudo)" >&2
  exit 1
fi

"$root/scripts/setup.sh"
"$root/scripts/neighbour-limits.sh"
if [ $# -gt 0 ]; then
  "$root/scripts/build.sh" test
  exec unshare --net --mount --propagation private -- "$root/scripts/in-test-namespace.sh" "$@"
fi

# The g++ check build runs beside the test build and the tests, at the lowest priority and two jobs
# at once: it takes the time the cores are idle (the tests mostly wait on timers and sockets) and
# never the tests' own, and its verdict counts at the end. It runs in a process group of its own,
# ended with the script. A session of its own is also a scheduling group of its own where the kernel
# groups by session (autogroup): the cores are then shared fairly between the groups whatever the
# nice values inside them, and the check build took half of a 2-core machine from the test build.
# So the group itself is set to the lowest priority too.
check_log="$root/build/check.log"
mkdir -p "$root/build"
echo "test: the g++ check build runs beside the tests; its output: build/check.log"
VESSA_BUILD_JOBS=2 setsid sh -c 'echo 19 2>/dev/null >/proc/self/autogroup; exec nice -n 19 "$0" check' \
  "$root/scripts/build.sh" >"$check_log" 2>&1 &
check_group=$!
trap 'kill -- "-$check_group" 2>/dev/null || true' EXIT

"$root/scripts/build.sh" test
status=0
unshare --net --mount --propagation private -- "$root/scripts/in-test-namespace.sh" || status=$?
check_status=0
wait "$check_group" || check_status=$?
trap - EXIT
if [ "$check_status" -ne 0 ]; then
  echo "test: the g++ check build failed (build/check.log):" >&2
  tail -n 100 "$check_log" >&2
  exit 1
fi
exit "$status"
