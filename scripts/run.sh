#!/usr/bin/env bash
# Sets up, builds and starts Vessa. Arguments are passed to the program (for example --mini).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

"$root/scripts/setup.sh"
"$root/scripts/build.sh" app
exec "$root/build/app/desktop/vessa" "$@"
