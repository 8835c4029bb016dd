#!/usr/bin/env bash
# Prints how many processors the tests may count on: those this process may be scheduled on (nproc),
# or fewer where a CPU quota on its control group or one above it gives less time than that (a
# container may see every processor of its host and get the time of two). Reads cgroup v2's cpu.max
# and v1's CFS quota; with neither, nproc.
set -euo pipefail

cpus=$(nproc)

# Lowers `cpus` to the quota in a folder's files, rounded up to whole processors.
apply_quota() {
  local quota=$1 period=$2
  case "$quota" in max | -1 | '') return ;; esac
  [ "$period" -gt 0 ] 2>/dev/null || return 0
  [ "$quota" -gt 0 ] 2>/dev/null || return 0
  local allowed=$(((quota + period - 1) / period))
  [ "$allowed" -ge "$cpus" ] || cpus=$allowed
}

# Every folder from the group's own up to the hierarchy's root: a parent's quota holds for its children.
walk_up() {
  local base=$1 path=$2 reader=$3
  while :; do
    "$reader" "$base$path"
    [ -n "$path" ] && [ "$path" != / ] || break
    path=${path%/*}
  done
}

read_v2() {
  local quota period
  [ -r "$1/cpu.max" ] || return 0
  read -r quota period <"$1/cpu.max" || return 0
  apply_quota "$quota" "$period"
}

read_v1() {
  [ -r "$1/cpu.cfs_quota_us" ] && [ -r "$1/cpu.cfs_period_us" ] || return 0
  apply_quota "$(cat "$1/cpu.cfs_quota_us")" "$(cat "$1/cpu.cfs_period_us")"
}

if [ -r /proc/self/cgroup ]; then
  while IFS= read -r line; do
    case "$line" in
      0::*) walk_up /sys/fs/cgroup "${line#0::}" read_v2 ;;
      *:cpu:* | *:cpu,*:* | *:*,cpu:* | *:*,cpu,*:*)
        controllers=${line#*:}
        controllers=${controllers%%:*}
        for folder in /sys/fs/cgroup/cpu /sys/fs/cgroup/"$controllers"; do
          if [ -d "$folder" ]; then
            walk_up "$folder" "${line#*:*:}" read_v1
            break
          fi
        done
        ;;
    esac
  done </proc/self/cgroup
fi
echo "$cpus"
