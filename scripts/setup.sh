#!/usr/bin/env bash
# Installs the Debian and npm packages the project needs when they are missing. Safe to run again:
# with everything present it only checks and takes a few seconds.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

mapfile -t wanted < <(sed -e 's/#.*//' -e 's/[[:space:]]//g' "$root/scripts/deps/apt.txt" | grep -v '^$')
installed=$(dpkg-query -W -f='${Package} ${db:Status-Status}\n' "${wanted[@]}" 2>/dev/null | awk '$2 == "installed" {print $1}' || true)
missing=()
for package in "${wanted[@]}"; do
  grep -qx "$package" <<<"$installed" || missing+=("$package")
done
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  missing+=(nodejs npm)
fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  as_root apt-get update -qq
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
fi

# npm packages pinned by lock files: the web interface's, and the source data of the embedded AS
# table (read by the build, never downloaded during it).
for folder in ui data/asn; do
  if [ -f "$root/$folder/package-lock.json" ]; then
    stamp="$root/$folder/node_modules/.package-lock.json"
    if [ ! -f "$stamp" ] || [ "$root/$folder/package-lock.json" -nt "$stamp" ]; then
      echo "setup: installing the npm packages of $folder"
      (cd "$root/$folder" && npm ci --no-audit --no-fund --loglevel=error)
    fi
  fi
done
