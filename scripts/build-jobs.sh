#!/usr/bin/env bash
# Prints how many jobs a build may run at once: ninja's own choice (one for each core and two more),
# or fewer where memory is short. A batch of the sanitizer build takes up to 1.6 GiB and linking a
# test executable 2.4 GiB; more such jobs than the memory holds are killed by the kernel, and the
# build fails with no compiler error.
#   VESSA_JOB_MEMORY_MIB   memory to count for each job (default 2048)
set -euo pipefail
per_job=${VESSA_JOB_MEMORY_MIB:-2048}

# Memory a process can still get, in MiB: what the kernel calls available, or what is left under
# the memory limit of our control group (a container's limit does not show in /proc/meminfo).
# Page cache the kernel can drop counts as free in both.
available_mib() {
  local best
  best=$(awk '/^MemAvailable:/ { print int($2 / 1024) }' /proc/meminfo 2>/dev/null || true)
  best=${best:-1048576} # no reading: memory sets no bound
  if [ ! -r /proc/self/cgroup ]; then
    echo "$best"
    return
  fi
  local line path base limit used cache left dir limit_file used_file cache_key
  while IFS= read -r line; do
    case "$line" in
      0::*)
        base=/sys/fs/cgroup
        path=${line#0::}
        limit_file=memory.max used_file=memory.current cache_key=inactive_file
        ;;
      *:memory:* | *:*,memory:* | *:memory,*:*)
        base=/sys/fs/cgroup/memory
        path=${line#*:*:}
        limit_file=memory.limit_in_bytes used_file=memory.usage_in_bytes cache_key=total_inactive_file
        ;;
      *) continue ;;
    esac
    dir=${base}${path%/}
    [ -d "$dir" ] || dir=$base
    # Every group up to the root may have its own limit; the tightest one counts.
    while [ -n "$dir" ]; do
      if [ -r "$dir/$limit_file" ] && [ -r "$dir/$used_file" ]; then
        limit=$(cat "$dir/$limit_file")
        if [ "$limit" != max ] && [ "$limit" -lt $((1 << 50)) ]; then
          used=$(cat "$dir/$used_file")
          cache=$(awk -v key="$cache_key" '$1 == key { print $2 }' "$dir/memory.stat" 2>/dev/null || true)
          left=$(((limit - used + ${cache:-0}) / 1048576))
          [ "$left" -lt "$best" ] && best=$left
        fi
      fi
      [ "$dir" = "$base" ] && break
      dir=${dir%/*}
    done
  done </proc/self/cgroup
  echo "$best"
}

cores=$(($(nproc) + 2))
fit=$(($(available_mib) / per_job))
[ "$fit" -ge 1 ] || fit=1
echo $((fit < cores ? fit : cores))
