#!/usr/bin/env bash
# Builds the Debian package: sets up, builds the optimised program (build/app, the tree run.sh
# starts) and packs it with cpack into build/package/vessa_<version>_<arch>.deb. Nothing is
# installed; install the package with `sudo apt install ./build/package/vessa_<version>_<arch>.deb`.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

"$root/scripts/setup.sh"
"$root/scripts/build.sh" app
rm -rf "$root/build/package"
cpack --config "$root/build/app/CPackConfig.cmake" -B "$root/build/package" >/dev/null
rm -rf "$root/build/package/_CPack_Packages"
ls "$root"/build/package/vessa_*.deb
