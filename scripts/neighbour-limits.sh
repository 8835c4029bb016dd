#!/usr/bin/env bash
# Makes room in the kernel's neighbour tables for the test run's labs. Every network namespace on
# the machine shares one neighbour table per address family, and its limit (gc_thresh3, 1024 entries
# by default) can be set only from the machine's own namespace. Each LAN scan lab test sweeps a /24,
# so a few of them side by side filled the table; the kernel then drops every packet towards a
# neighbour it cannot add, in any lab, and unrelated lab tests lost echoes and answers at random
# (a first-hop walk that never met the modem, an mDNS follow-up that never came back). The limit is
# raised, never lowered, and stays so until the machine restarts; outside the machine's own
# namespace (the files are absent there) nothing is changed.
set -euo pipefail
wanted=16384
for family in ipv4 ipv6; do
  limit=/proc/sys/net/$family/neigh/default/gc_thresh3
  if [ -w "$limit" ] && [ "$(cat "$limit")" -lt "$wanted" ]; then
    { echo "$wanted" >"$limit"; } 2>/dev/null ||
      echo "test: could not raise $limit; lab tests may lose packets when many run at once" >&2
  fi
done
