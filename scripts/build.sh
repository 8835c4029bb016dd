#!/usr/bin/env bash
# Configures and builds one build tree. Usage: build.sh app|test|fuzz|check|bench
#   app   optimised program in build/app
#   test  clang build with AddressSanitizer + UndefinedBehaviorSanitizer: the tests, the benchmarks
#         (built, not run) and the libFuzzer targets, in build/test
#   fuzz  only the libFuzzer targets of build/test
#   check g++ compile of the program for g++'s own errors and warnings only: no objects, no links
#         (build/check)
#   bench optimised benchmarks in build/bench
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
kind=${1:?usage: build.sh app|test|fuzz|check|bench}
# Paths relative to the checkout in the compiler cache, so another clone of the project reuses it.
export CCACHE_BASEDIR="$root"
# Debug builds embed the build folder, which would otherwise make every clone miss the cache; the
# precompiled header needs the sloppiness ccache documents for it (without it no file that uses the
# header is cached at all).
export CCACHE_NOHASHDIR=1 CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime

# Builds a tree (cmake --build arguments) with as many jobs as the memory holds, or
# VESSA_BUILD_JOBS. A job killed for want of memory shows no compiler error, so a failed build says
# what was left, and builds once more with two jobs: a real compile error fails again at once,
# while jobs that only lacked memory the machine did not report (another tenant's, a balloon) get
# through.
build_tree() {
  local jobs
  jobs=${VESSA_BUILD_JOBS:-}
  [ -n "$jobs" ] || jobs=$("$root/scripts/build-jobs.sh") || jobs=$(($(nproc) + 2))
  cmake --build "$@" -j "$jobs" && return 0
  echo "build: failed with $jobs jobs at once; memory available now:" \
    "$(awk '/^MemAvailable:/ { print int($2 / 1024) }' /proc/meminfo) MiB;" \
    "disk free: $(df -Ph "$root" | awk 'NR == 2 { print $4 }')" >&2
  dmesg 2>/dev/null | grep -iE 'out of memory|killed process' | tail -n 5 >&2 || true
  [ "$jobs" -gt 2 ] || return 1
  echo "build: trying again with 2 jobs at once" >&2
  cmake --build "$@" -j 2
}

if [ -f "$root/ui/package.json" ] && [ "$kind" != fuzz ] && [ "$kind" != check ] && [ "$kind" != bench ]; then
  (cd "$root/ui" && npm run --silent build)
fi

case "$kind" in
  app)
    cmake -S "$root" -B "$root/build/app" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVESSA_BUILD_TESTS=OFF >/dev/null
    build_tree "$root/build/app"
    ;;
  test|fuzz)
    # A test tree configured with another compiler (older checkouts used g++) is started afresh:
    # CMake never changes the compiler of an existing tree.
    if [ -f "$root/build/test/CMakeCache.txt" ] && ! grep -q '^CMAKE_CXX_COMPILER:[A-Z]*=.*clang++-16$' "$root/build/test/CMakeCache.txt"; then
      rm -rf "$root/build/test"
    fi
    # One tree serves the tests and the fuzz targets. Line tables are all the sanitizers' reports
    # need; full debug information and the optimiser would each add a third to the compile time,
    # and the tests mostly wait on timers and sockets. Its batches hold sixteen files: a cold build
    # matters most on a machine with few cores, where the processor time is what counts, and the
    # libraries' batches of sixteen take a sixth less of it than twice as many of eight.
    CC=clang-16 CXX=clang++-16 cmake -S "$root" -B "$root/build/test" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
      -DCMAKE_CXX_FLAGS_DEBUG="-O0 -gline-tables-only" -DVESSA_SANITIZE=ON -DVESSA_FUZZ=ON -DVESSA_UNITY=ON \
      -DVESSA_UNITY_BATCH_SIZE=16 >/dev/null
    if [ "$kind" = fuzz ]; then
      build_tree "$root/build/test" --target vessa_fuzz_targets
    else
      build_tree "$root/build/test"
    fi
    ;;
  check)
    # The program users build is compiled by g++; the tests are compiled by clang in the test tree.
    # Warnings only the optimiser finds (such as maybe-uninitialized) show in the release build
    # (build.sh app), not here. Its batches hold sixteen files, not eight: most of a syntax check's
    # time goes to the templates every file instantiates (coroutines, Asio, JSON), which a batch
    # instantiates once.
    cmake -S "$root" -B "$root/build/check" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1" \
      -DVESSA_UNITY=ON -DVESSA_UNITY_BATCH_SIZE=16 -DVESSA_BUILD_TESTS=OFF -DVESSA_SYNTAX_ONLY=ON >/dev/null
    build_tree "$root/build/check"
    ;;
  bench)
    cmake -S "$root" -B "$root/build/bench" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVESSA_BUILD_DESKTOP=OFF >/dev/null
    build_tree "$root/build/bench" --target vessa_benchmarks
    ;;
  *)
    echo "usage: build.sh app|test|fuzz|check|bench" >&2
    exit 2
    ;;
esac
