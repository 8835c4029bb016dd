// A stand-in native side with fixed answers, installed in the page before its script runs, for
// pictures that must not change from run to run. It answers the dashboard's commands from a
// table, sends one metrics event when the page subscribes, and records every call.
export interface FixedAnswers {
  label: string;
  answers: Record<string, unknown>;
  metrics: unknown;
  // What the program says of its build; a build with the maker's site by default.
  build?: { version: string; makerOrigin: string | null };
}

export function installFixedNative(fixed: FixedAnswers): void {
  const calls: { command: string; args: unknown }[] = [];
  const host = window as unknown as Record<string, unknown>;
  host.__vessaCalls = calls;
  const listeners = new Map<string, Set<(payload: unknown) => void>>();
  const emit = (event: string, payload: unknown) => {
    for (const handler of [...(listeners.get(event) ?? [])]) handler(structuredClone(payload));
  };
  host.__vessaEmit = emit;
  let ticking = false;
  host.__VESSA__ = {
    label: fixed.label,
    transport: "websocket",
    build: fixed.build ?? { version: "0.9.98", makerOrigin: "https://tavrin.app" },
    invoke: (command: string, args: Record<string, unknown> = {}) => {
      calls.push({ command, args });
      const override = (host.__vessaAnswers as Record<string, (args: Record<string, unknown>) => unknown> | undefined)?.[command];
      if (override) return Promise.resolve(override(args));
      let answer = fixed.answers[command];
      if (command === "get_history") answer = (fixed.answers.get_history as Record<string, unknown>)[String(args.targetId)] ?? [];
      if (command === "plugin:window|is_visible") answer = true;
      return Promise.resolve(answer === undefined ? null : structuredClone(answer));
    },
    listen: (event: string, handler: (payload: unknown) => void) => {
      const set = listeners.get(event) ?? new Set();
      set.add(handler);
      listeners.set(event, set);
      if (event === "vessa:metrics-update" && !ticking) {
        ticking = true;
        // Forty earlier ticks with a varying active-target latency (one lost) for the sparklines,
        // then the fixture's own metrics, each to every listener as the native side sends them.
        setTimeout(() => {
          for (let i = 0; i < 40; i++) {
            const tick = structuredClone(fixed.metrics) as { activeTarget: { latencyMs: number | null } | null };
            if (tick.activeTarget) tick.activeTarget.latencyMs = i === 25 ? null : 20 + 6 * Math.sin(i / 3) + (i % 5);
            emit(event, tick);
          }
          emit(event, fixed.metrics);
          // Then one tick a second, as the monitor sends them, each reading's latency moving a
          // little from tick to tick as measured ones do.
          let count = 0;
          const moving = (reading: { latencyMs?: number | null } | null, i: number) =>
            reading && typeof reading.latencyMs === "number" ? { ...reading, latencyMs: reading.latencyMs + ((count + i) % 3) } : reading;
          if (host.__vessaTicking) setInterval(() => {
            count++;
            const tick = fixed.metrics as Record<string, unknown> & { targets?: ({ latencyMs?: number | null } | null)[] };
            emit(event, {
              ...tick,
              gateway: moving(tick.gateway as never, 0),
              wan: moving(tick.wan as never, 1),
              activeTarget: moving(tick.activeTarget as never, 1),
              targets: (tick.targets ?? []).map((reading, i) => (i % 2 === count % 2 ? moving(reading, i) : reading)),
            });
          }, 1000);
        }, 50);
      }
      return Promise.resolve(() => set.delete(handler));
    },
    // Channels keep their handlers so that a test can send stream messages through them.
    channel: (handler: (message: unknown) => void) => {
      const channels = (host.__vessaChannels ??= new Map()) as Map<string, (message: unknown) => void>;
      const reference = `__CHANNEL__:${channels.size + 1}`;
      channels.set(reference, handler);
      return reference;
    },
    closeChannel: (reference: string) => {
      (host.__vessaChannels as Map<string, unknown> | undefined)?.delete(reference);
    },
  };
}

const reading = (id: string, label: string, latencyMs: number | null, status: string, ip?: string) => ({
  id, label, ip, latencyMs, jitterMs: latencyMs === null ? 0 : latencyMs / 10, packetLossPct: status === "down" ? 100 : status === "degraded" ? 4.5 : 0, status,
});

const targets = [
  { id: "cloudflare", label: "Cloudflare DNS", group: "Public DNS", host: "1.1.1.1", custom: false, probeMethod: "icmp" },
  { id: "google", label: "Google DNS", group: "Public DNS", host: "8.8.8.8", custom: false, probeMethod: "icmp" },
  { id: "quad9", label: "Quad9", group: "Public DNS", host: "9.9.9.9", custom: false, probeMethod: "icmp" },
  { id: "steam", label: "Steam", group: "Games", host: "steam.example", custom: false, probeMethod: "tcp" },
  { id: "discord", label: "Discord", group: "Games", host: "discord.example", custom: false, probeMethod: "tcp" },
  { id: "youtube", label: "YouTube", group: "Streaming Platforms", host: "yt.example", custom: false, probeMethod: "tcp" },
  { id: "netflix", label: "Netflix", group: "Streaming Platforms", host: "nf.example", custom: false, probeMethod: "tcp" },
  { id: "twitch", label: "Twitch", group: "Streaming Platforms", host: "tw.example", custom: false, probeMethod: "tcp" },
  { id: "azure", label: "Azure", group: "Cloud Providers", host: "az.example", custom: false, probeMethod: "tcp" },
  { id: "nas", label: "<b>Home NAS</b>", group: "Lab", host: "10.0.0.2", custom: true, probeMethod: "auto" },
];

function history(seed: number, count: number, base: number) {
  const start = Date.UTC(2026, 11, 12, 5, 0, 0);
  return Array.from({ length: count }, (_, i) => ({
    timestampMs: start + i * 1000,
    latencyMs: i % 37 === 20 ? null : Math.round((base + 8 * Math.sin((i + seed) / 9) + ((i * 7919 + seed) % 11)) * 10) / 10,
  }));
}

export function dashboardFixture(label = "main"): FixedAnswers {
  return {
    label,
    answers: {
      get_service_targets: targets,
      get_settings: {
        customTargets: [targets[9]],
        speedTestBytes: 25_000_000,
        hiddenGroups: [],
        overlay: { enabled: false, opacity: 0.85, targetId: "wan" },
        widget: { enabled: true, pinned: true, launchAsWidget: false, opacity: 0.92 },
        scoreCriteria: { mode: "standard", custom: { pingGoodMs: 150, pingBadMs: 300, jitterGoodMs: 30, lossGoodPct: 2 } },
        internetCheck: null,
      },
      get_ping_mode: "icmp",
      get_incidents: [
        { timestampMs: Date.UTC(2026, 11, 12, 5, 9, 15), targetId: "gateway", targetLabel: "gw", kind: "packetLoss", detail: { kind: "lossSpike", value: 37.5 } },
        { timestampMs: Date.UTC(2026, 11, 12, 5, 10, 0), targetId: "nas", targetLabel: "<i>NAS</i>", kind: "highLatency", detail: { kind: "latencySpike", value: 8.25 } },
      ],
      get_public_ip: "203.0.113.7",
      get_network_geo: { ip: "203.0.113.7", isp: "Example Fibre", city: "Lisbon", region: "Lisboa", country: "PT" },
      get_range_score: { score: 72, state: "highJitter", reason: { kind: "jitter", value: 41.6 } },
      get_history: { wan: history(1, 300, 24), gateway: history(2, 300, 12), cloudflare: history(3, 300, 18) },
      incidents_to_csv: "timestamp_ms,target,kind,detail\n",
    },
    metrics: {
      vessaScore: { score: 72, state: "highJitter", reason: { kind: "jitter", value: 41.6 } },
      gateway: reading("gateway", "Router", 2.6, "online", "192.168.1.1"),
      wan: reading("wan", "Public WAN", 23.8, "online", "1.1.1.1"),
      activeTarget: reading("wan", "Public WAN", 23.8, "online", "1.1.1.1"),
      targets: [
        reading("cloudflare", "Cloudflare DNS", 17.9, "online"),
        reading("google", "Google DNS", 21.2, "online"),
        reading("quad9", "Quad9", 160.4, "degraded"),
        reading("steam", "Steam", 48.6, "online"),
        reading("discord", "Discord", null, "down"),
        reading("youtube", "YouTube", 31, "online"),
        reading("netflix", "Netflix", 29.5, "online"),
        reading("twitch", "Twitch", 44.1, "online"),
        reading("azure", "Azure", 52.3, "online"),
        reading("nas", "<b>Home NAS</b>", 1.2, "online"),
      ],
      networkInterface: { name: "eth0", description: "Intel Ethernet I219-V", interfaceType: "Ethernet", localIp: "192.168.1.20", gatewayIp: "192.168.1.1" },
    },
  };
}
