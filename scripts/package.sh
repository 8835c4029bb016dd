#!/usr/bin/env bash
# Builds the Debian package: sets up, builds the optimised program (build/app, the tree run.sh
# starts) and packs it with cpack into build/package/vessa_<version>_<arch>.deb, with file times
# from SOURCE_DATE_EPOCH (the last commit's time unless it is set). Nothing is
# installed; install the package with `sudo apt install ./build/package/vessa_<version>_<arch>.deb`.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

"$root/scripts/setup.sh"
"$root/scripts/build.sh" app
rm -rf "$root/build/package"
# The package's file times: the last commit's, so that two packs of one commit are the same.
if [ -z "${SOURCE_DATE_EPOCH:-}" ] && epoch=$(git -C "$root" log -1 --format=%ct 2>/dev/null); then
  export SOURCE_DATE_EPOCH=$epoch
fi
cpack --config "$root/build/app/CPackConfig.cmake" -B "$root/build/package" >/dev/null
rm -rf "$root/build/package/_CPack_Packages"
ls "$root"/build/package/vessa_*.deb
