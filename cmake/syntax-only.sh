#!/usr/bin/env bash
# Compiler and linker launcher of the g++ check build: it wants g++'s errors and warnings, not
# machine code, so a file is compiled with -fsyntax-only (about half the time of a real compile)
# and its object is left empty. Precompiled headers are still built for real, since the files that
# include them get faster. Links are skipped: there is nothing to link.
#   syntax-only.sh compile <compiler> <arguments...>
#   syntax-only.sh link <linker> <arguments...>
set -euo pipefail
mode=$1
shift

output=""
header=0
args=("$@")
for ((i = 0; i < ${#args[@]}; i++)); do
  case "${args[i]}" in
    -o) output=${args[i + 1]:-} ;;
    c++-header) header=1 ;;
  esac
done

if [ "$mode" = compile ] && [ "$header" -eq 0 ]; then
  "$@" -fsyntax-only
elif [ "$mode" = compile ]; then
  exec "$@"
fi
if [ -n "$output" ]; then
  : >"$output"
fi
