// Fixed answers of the tools' commands for the browser tests on the stand-in native side,
// installed after it.
export function installToolAnswers(): void {
  const host = window as unknown as Record<string, unknown>;
  const emit = (event: string, payload: unknown) => (host.__vessaEmit as (e: string, p: unknown) => void)(event, payload);
  const latencies = [14.21, 15.87, null, 13.02, 22.5, 14.9, 16.33, 13.8, 14.05, 15.5];
  host.__vessaAnswers = {
    tools_ping_start: (args: { count: number }) => {
      const runId = "00000000000000a1";
      setTimeout(() => {
        const count = args.count === 0 ? latencies.length : Math.min(args.count, latencies.length);
        for (let i = 0; i < count; i++) {
          const latencyMs = latencies[i];
          const probe = latencyMs === null
            ? { sequence: i + 1, timestampMs: 1_765_000_000_000 + i * 1000, latencyMs: null, error: "timeout" }
            : { sequence: i + 1, timestampMs: 1_765_000_000_000 + i * 1000, latencyMs, ttl: 57, bytes: 64, from: "1.1.1.1", method: "icmp" };
          emit("tools:ping-progress", { runId, probe });
        }
        emit("tools:ping-finished", { runId, cancelled: false });
      }, 10);
      return { runId, resolvedIp: "1.1.1.1" };
    },
    get_system_snapshot: () => ({
      cpuPct: 37.5, cpuPerCore: [12, 48, 92, 30, 75, 5, 60, 20], memUsedBytes: 11_200_000_000, memTotalBytes: 16_000_000_000,
      gpu: { usagePct: 18.2, dedicatedMemBytes: 2_100_000_000 },
    }),
    get_processes: (args: { sortBy: string }) => {
      const rows = [
        { pid: 2310, name: "chromium", cpuPct: 24.4, memBytes: 1_840_000_000, canEnd: true },
        { pid: 881, name: "vessa", cpuPct: 3.1, memBytes: 182_000_000, canEnd: false },
        { pid: 1204, name: "a-process-with-a-very-long-name-that-is-cut-off-at-the-end", cpuPct: 1.2, memBytes: 96_000_000, canEnd: true },
        { pid: 1, name: "systemd", cpuPct: 0, memBytes: 12_500_000, canEnd: false },
      ];
      return args.sortBy === "memory" ? [...rows].sort((a, b) => b.memBytes - a.memBytes) : rows;
    },
    get_tool_history: () => [
      { id: 4, tool: "ping", host: "1.1.1.1", resolvedIp: "1.1.1.1", startedAtMs: 1_765_000_300_000, finishedAtMs: 1_765_000_304_000, cancelled: false,
        summary: { sent: 4, received: 3, packetLossPct: 25, avgMs: 11.6, probes: [{ sequence: 1, latencyMs: 10.2 }, { sequence: 2, latencyMs: null }, { sequence: 3, latencyMs: 12.9 }, { sequence: 4, latencyMs: 11.7 }] } },
      { id: 3, tool: "traceroute", host: "example.net", resolvedIp: "93.184.215.14", startedAtMs: 1_765_000_200_000, finishedAtMs: 1_765_000_210_000, cancelled: true,
        summary: { reached: false, hops: [{ ttl: 1, ip: "192.168.1.1", rttMs: 1, reached: false }, { ttl: 2, ip: null, rttMs: null, reached: false }] } },
      { id: 2, tool: "portCheck", host: "192.168.1.1", resolvedIp: "192.168.1.1", startedAtMs: 1_765_000_100_000, finishedAtMs: 1_765_000_101_000, cancelled: false,
        summary: { results: [{ port: 80, open: true, rttMs: 1 }, { port: 443, open: true, rttMs: 1 }, { port: 22, open: false, rttMs: null }] } },
      { id: 1, tool: "dnsLookup", host: "example.net", resolvedIp: null, startedAtMs: 1_765_000_000_000, finishedAtMs: 1_765_000_000_500, cancelled: false,
        summary: { host: "example.net", records: [{ recordType: "A", value: "93.184.215.14", ttlSecs: 300 }] } },
    ],
    get_network_info: () => ({ name: "eth0", description: "Intel Ethernet I219-V", interfaceType: "Ethernet", localIp: "192.168.1.20", gatewayIp: "192.168.1.1" }),
    longrun_running: () => null,
    longrun_sessions: () => [
      { id: 12, startedAtMs: 1_765_000_000_000, endedAtMs: 1_765_001_800_000, intervalMs: 5_000, durationS: 1_800,
        targets: [{ key: "internet", label: "Internet" }, { key: "router", label: "Router" }], meta: { appVersion: "0.9.98" },
        summary: null, sampleCount: 720, running: false },
      { id: 11, startedAtMs: 1_764_900_000_000, endedAtMs: 1_764_903_600_000, intervalMs: 5_000, durationS: 3_600,
        targets: [{ key: "internet", label: "Internet" }], meta: {}, summary: { worstLossPct: 0.42, outages: 1 }, sampleCount: 720, running: false },
    ],
    longrun_samples: (args: { sessionId: number; afterId: number }) => {
      if (args.afterId > 0) return [];
      const rows: [number, number, string, number | null][] = [];
      let id = 0;
      for (let i = 0; i < 360; i++) {
        const t = 1_765_000_000_000 + i * 5_000;
        const down = i >= 200 && i < 206;
        rows.push([++id, t, "internet", down ? null : 18 + 6 * Math.sin(i / 9) + (i % 7)]);
        rows.push([++id, t, "router", i === 90 ? null : 2 + (i % 3) * 0.4]);
      }
      return rows;
    },
    tool_lan_network: () => ({ localIp: "192.168.1.20", prefix: 24, gateway: "192.168.1.1", dns: ["192.168.1.1"] }),
    tool_subnet_calc: () => ({
      version: 4, address: "192.168.1.20", prefix: 24, network: "192.168.1.0", broadcast: "192.168.1.255",
      firstHost: "192.168.1.1", lastHost: "192.168.1.254", hostCount: "254", addressCount: "256", mask: "255.255.255.0",
      wildcard: "0.0.0.255", maskBinary: "11111111.11111111.11111111.00000000", class: "C", kind: "private", isNetworkAddress: false,
    }),
    tool_subnet_split: () => ({ rows: ["192.168.1.0/26", "192.168.1.64/26", "192.168.1.128/26", "192.168.1.192/26"], total: "4", truncated: false }),
    tool_mtr_start: (args: { onEvent: string }) => {
      const send = (message: unknown) => (host.__vessaChannels as Map<string, (m: unknown) => void>).get(args.onEvent)?.(message);
      const row = (ttl: number, ip: string | null, lossPct: number, avgMs: number | null, extra: Record<string, unknown> = {}) => ({
        ttl, ip, rdns: null, asn: null, asName: null, country: null, owner: "transit", sent: 20, received: Math.round(20 * (1 - lossPct / 100)),
        // Single probes' times are whole milliseconds, as the trace keeps them.
        lossPct, lastMs: avgMs === null ? null : Math.floor(avgMs), avgMs,
        bestMs: avgMs === null ? null : Math.max(0, Math.floor(avgMs) - 1), worstMs: avgMs === null ? null : Math.floor(avgMs) + 6,
        stddevMs: avgMs === null ? null : 1.4, reached: false, ...extra,
      });
      setTimeout(() => {
        send({ event: "started", host: "example.net", ip: "93.184.215.14" });
        send({
          event: "update", round: 20,
          hops: [
            row(1, "192.168.1.1", 0, 1.2, { rdns: "router.lan", owner: "local" }),
            row(2, "100.64.0.1", 15, 9.8, { owner: "provider", asn: 64500, asName: "EXAMPLE-ISP", country: "PT" }),
            row(3, null, 100, null),
            row(4, "198.51.100.7", 0, 31.5, { rdns: "ae1.core.example.org", asn: 64501, asName: "TRANSIT", country: "DE" }),
            row(5, "93.184.215.14", 0, 162.4, { owner: "destination", reached: true, asn: 15133, asName: "EDGECAST" }),
          ],
          verdict: { kind: "delay_from", hop: 5, jump_ms: 130 },
        });
      }, 10);
      return 7;
    },
    tool_mtu_start: (args: { onEvent: string }) => {
      const send = (message: unknown) => (host.__vessaChannels as Map<string, (m: unknown) => void>).get(args.onEvent)?.(message);
      setTimeout(() => {
        send({ event: "started", ip: "1.1.1.1" });
        for (const [size, result] of [[1472, "too_big"], [1000, "ok"], [1236, "ok"], [1354, "ok"], [1413, "ok"], [1442, "too_big"], [1427, "ok"], [1434, "lost"], [1434, "ok"], [1438, "too_big"], [1436, "too_big"], [1435, "too_big"]] as const) {
          send({ event: "probe", size, result });
        }
        send({ event: "done", error: null, pathMtu: 1462, exact: true, probes: 12, verdict: "tunnel", cancelled: false });
      }, 10);
      return 8;
    },
    tools_traceroute_start: () => {
      const runId = "00000000000000b1";
      // Whole milliseconds, cut down, as the trace keeps them: the router answered in less than one.
      const hops = [
        { ttl: 1, ip: "192.168.1.1", rttMs: 0, reached: false },
        { ttl: 2, ip: null, rttMs: null, reached: false },
        { ttl: 3, ip: "100.64.0.1", rttMs: 9, reached: false },
        { ttl: 4, ip: "1.1.1.1", rttMs: 14, reached: true },
      ];
      setTimeout(() => {
        for (const hop of hops) emit("tools:traceroute-progress", { runId, hop });
        emit("tools:traceroute-finished", { runId, cancelled: false });
      }, 10);
      return { runId, resolvedIp: "1.1.1.1" };
    },
  };
}

