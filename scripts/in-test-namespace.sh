#!/usr/bin/env bash
# Runs inside the isolated network and mount namespace that test.sh makes.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

ip link set lo up
if [ -n "$(ip -4 route show default)$(ip -6 route show default)" ]; then
  echo "test: refusing to run: this namespace has a default route to a real network" >&2
  exit 1
fi

# Namespaces the lab names, and their resolver files, stay inside this mount namespace.
mkdir -p /run/netns /etc/netns
mount -t tmpfs vessa-netns /run/netns
mount -t tmpfs vessa-etc-netns /etc/netns

# WebKit and GLib write into the XDG folders; keep them in a throwaway place.
scratch=$(mktemp -d)
# A document portal a test's browser woke may leave its file system mounted in the runtime folder;
# the mount lives in this namespace only, so it is let go before the folder goes. Cleaning up never
# changes the tests' own exit status.
trap 'umount -l "$scratch/runtime/doc" 2>/dev/null || true; rm -rf "$scratch" 2>/dev/null || true' EXIT
export HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/config" XDG_CACHE_HOME="$scratch/cache" \
  XDG_DATA_HOME="$scratch/data" XDG_RUNTIME_DIR="$scratch/runtime"
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0"
# Two pools of slots (cmake/VessaTestSlots.cmake): one for the tests that keep a core busy and one
# for the tests that mostly wait, each with a slot for every processor (scripts/usable-cpus.sh) and
# two more; the busy pool has no fewer than four, so that Vitest's workers can start. Each test draws on one of
# them, so CTest may run as many tests as both pools hold: on two processors twice as many tests
# as processors, whose waits leave the cores idle otherwise. Past that the pools grow by one test
# a processor: with two a processor, eight processors ran 21 tests at once on average, and lab
# tests that time what they measure took twice as long as on two.
cpus=$("$root/scripts/usable-cpus.sh")
cores=$((cpus + 2))
[ "$cores" -ge 4 ] || cores=4
waits=$((cpus + 2))
echo "test: $cpus processors: $cores slots for busy tests, $waits for waiting ones"
cat >"$scratch/slots.json" <<SLOTS
{"version": {"major": 1, "minor": 0},
 "local": [{"cores": [{"id": "0", "slots": $cores}], "waits": [{"id": "0", "slots": $waits}]}]}
SLOTS
# The limit of every test that sets none of its own (cmake/VessaTestLimits.cmake).
limit=$(sed -n 's/^set(VESSA_TEST_LIMIT_DEFAULT \([0-9]*\))$/\1/p' "$root/cmake/VessaTestLimits.cmake")
xvfb-run -a dbus-run-session -- \
  ctest --test-dir "$root/build/test" --output-on-failure --timeout "${limit:?no default test limit}" \
  --resource-spec-file "$scratch/slots.json" -j "$((cores + waits))" "$@"
