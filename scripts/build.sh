#!/usr/bin/env bash
# Configures and builds one build tree. Usage: build.sh app|test|fuzz|bench
#   app   optimised program in build/app
#   test  AddressSanitizer + UndefinedBehaviorSanitizer build with tests in build/test
#   fuzz  libFuzzer targets built with clang in build/fuzz
#   bench optimised benchmarks in build/bench
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
kind=${1:?usage: build.sh app|test|fuzz|bench}
# Paths relative to the checkout in the compiler cache, so another clone of the project reuses it.
export CCACHE_BASEDIR="$root"
# Debug builds embed the build folder, which would otherwise make every clone miss the cache; the
# precompiled header needs the sloppiness ccache documents for it (without it no file that uses the
# header is cached at all).
export CCACHE_NOHASHDIR=1 CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime

if [ -f "$root/ui/package.json" ] && [ "$kind" != fuzz ] && [ "$kind" != bench ]; then
  (cd "$root/ui" && npm run --silent build)
fi

case "$kind" in
  app)
    cmake -S "$root" -B "$root/build/app" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVESSA_BUILD_TESTS=OFF >/dev/null
    cmake --build "$root/build/app"
    ;;
  test)
    cmake -S "$root" -B "$root/build/test" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
      -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" -DVESSA_SANITIZE=ON >/dev/null
    cmake --build "$root/build/test"
    ;;
  fuzz)
    CC=clang-16 CXX=clang++-16 cmake -S "$root" -B "$root/build/fuzz" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
      -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" -DVESSA_FUZZ=ON -DVESSA_BUILD_DESKTOP=OFF >/dev/null
    cmake --build "$root/build/fuzz"
    ;;
  bench)
    cmake -S "$root" -B "$root/build/bench" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVESSA_BUILD_DESKTOP=OFF >/dev/null
    cmake --build "$root/build/bench" --target vessa_benchmarks
    ;;
  *)
    echo "usage: build.sh app|test|fuzz|bench" >&2
    exit 2
    ;;
esac
