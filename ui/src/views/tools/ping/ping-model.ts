// What the Ping and Traceroute views compute from their runs: the probe statistics (kept as
// probes arrive, so a long open-ended run costs the same per probe as a short one), the request
// options, and the terminal-style transcript lines.
import type { ManualPingProbe, PingOptions, TracerouteHop } from "../../../bridge/types";
import type { Tone } from "../../../theme/tones";
import type { ResultLine } from "../shared/controls";
import { formatFigure, formatPercent, formatProbeMs, formatWholeMs } from "../../../format/format";

// The transcript shows at most this many lines: the newest ones.
export const TRANSCRIPT_LINES = 1_000;
export const DEFAULT_SIZE = 56;

export interface PingStats {
  sent: number;
  received: number;
  lossPct: number;
  min: number | null;
  avg: number | null;
  max: number | null;
  mdev: number | null;
  jitter: number | null;
  last: number | null;
  anyTcp: boolean;
}

// Running statistics: the mean and spread by Welford's method, jitter as the mean absolute
// change between consecutive received latencies (lost probes skipped, not breaking the chain).
export class PingStatsTracker {
  private sent = 0;
  private received = 0;
  private mean = 0;
  private m2 = 0;
  private min = Infinity;
  private max = -Infinity;
  private previous: number | null = null;
  private jitterSum = 0;
  private jitterCount = 0;
  private anyTcp = false;

  add(probe: ManualPingProbe): void {
    this.sent++;
    if (probe.method === "tcp") this.anyTcp = true;
    const latency = probe.latencyMs;
    if (typeof latency !== "number" || !Number.isFinite(latency)) return;
    this.received++;
    const delta = latency - this.mean;
    this.mean += delta / this.received;
    this.m2 += delta * (latency - this.mean);
    if (latency < this.min) this.min = latency;
    if (latency > this.max) this.max = latency;
    if (this.previous !== null) {
      this.jitterSum += Math.abs(latency - this.previous);
      this.jitterCount++;
    }
    this.previous = latency;
  }

  stats(): PingStats {
    const some = this.received > 0;
    return {
      sent: this.sent,
      received: this.received,
      lossPct: this.sent === 0 ? 0 : ((this.sent - this.received) * 100) / this.sent,
      min: some ? this.min : null,
      avg: some ? this.mean : null,
      max: some ? this.max : null,
      mdev: some ? Math.sqrt(Math.max(this.m2, 0) / this.received) : null,
      jitter: this.jitterCount > 0 ? this.jitterSum / this.jitterCount : null,
      last: this.previous,
      anyTcp: this.anyTcp,
    };
  }
}

export interface AdvancedTexts {
  size: string;
  ttl: string;
  timeout: string;
  dontFragment: boolean;
}

// Leading digits count ("12ab" is 12); a text without them leaves its option out.
function readNumber(text: string, low: number, high: number): number | undefined {
  const value = Number.parseInt(text, 10);
  if (!Number.isFinite(value)) return undefined;
  return Math.min(high, Math.max(low, value));
}

export function pingOptions(texts: AdvancedTexts): PingOptions {
  const options: PingOptions = {};
  const size = readNumber(texts.size, 0, 65_507);
  if (size !== undefined) options.size = size;
  const ttl = readNumber(texts.ttl, 1, 255);
  if (ttl !== undefined) options.ttl = ttl;
  const timeoutMs = readNumber(texts.timeout, 100, 60_000);
  if (timeoutMs !== undefined) options.timeoutMs = timeoutMs;
  if (texts.dontFragment) options.dontFragment = true;
  return options;
}

export function advancedSet(texts: AdvancedTexts): boolean {
  return texts.size.trim() !== "" || texts.ttl.trim() !== "" || texts.timeout.trim() !== "" || texts.dontFragment;
}

// Missing as "-", one decimal below 10, else whole.
export const tileNumber = formatFigure;

export const lossText = (pct: number): string => formatPercent(pct, "trimmed");

export function lossTone(pct: number): Tone | null {
  if (pct <= 0) return null;
  return pct < 5 ? "warn" : "bad";
}

export const probeTime = formatProbeMs;

export interface TranscriptRun {
  host: string;
  resolvedIp: string | null;
  size: number | null;
  finished: boolean;
  cancelled: boolean;
}

export function probeLine(probe: ManualPingProbe, run: TranscriptRun): ResultLine {
  const from = probe.from || run.resolvedIp || run.host;
  const seq = probe.sequence;
  const size = run.size ?? DEFAULT_SIZE;
  if (typeof probe.latencyMs === "number") {
    let text = probe.method === "tcp"
      ? `Connected to ${from}: tcp_seq=${seq}`
      : `${probe.bytes ?? size + 8} bytes from ${from}: icmp_seq=${seq}`;
    if (probe.ttl !== undefined && probe.ttl !== null) text += ` ttl=${probe.ttl}`;
    return { text: `${text} time=${probeTime(probe.latencyMs)} ms` };
  }
  switch (probe.error) {
    case "unreachable":
      return { text: `From ${from} icmp_seq=${seq} Destination Host Unreachable`, tone: "warn" };
    case "ttl_expired":
      return { text: `From ${from} icmp_seq=${seq} Time to live exceeded`, tone: "warn" };
    case "too_big":
      return {
        text: `From ${from} icmp_seq=${seq} Frag needed and DF set${probe.mtu !== undefined && probe.mtu !== null ? ` (mtu = ${probe.mtu})` : ""}`,
        tone: "warn",
      };
    case "send_failed":
      return { text: `ping: sendmsg: icmp_seq=${seq} Network is unreachable`, tone: "warn" };
    default:
      return { text: `Request timeout for icmp_seq ${seq}`, tone: "bad" };
  }
}

// The transcript, or with `limit` only its newest `limit` lines: only the probes that can be
// among them are turned into lines.
export function transcript(
  probes: readonly ManualPingProbe[],
  stats: PingStats,
  run: TranscriptRun,
  limit = Infinity,
): ResultLine[] {
  const head: ResultLine[] = [];
  if (run.resolvedIp) {
    const size = run.size ?? DEFAULT_SIZE;
    head.push({ text: `PING ${run.host} (${run.resolvedIp}) ${size}(${size + 28}) bytes of data.`, tone: "muted" });
  }
  const tail: ResultLine[] = [];
  if (run.cancelled) tail.push({ text: "^C", tone: "muted" });
  if (run.finished && probes.length > 0) {
    tail.push(
      { text: "", tone: "muted" },
      { text: `--- ${run.host} ping statistics ---`, tone: "muted" },
      { text: `${stats.sent} packets transmitted, ${stats.received} received, ${lossText(stats.lossPct)}% packet loss`, tone: "muted" },
    );
    if (stats.received > 0) {
      const three = (value: number | null) => (value ?? 0).toFixed(3);
      tail.push({
        text: `rtt min/avg/max/mdev = ${three(stats.min)}/${three(stats.avg)}/${three(stats.max)}/${three(stats.mdev)} ms`,
        tone: "muted",
      });
    }
  }
  const first = Number.isFinite(limit) ? Math.max(0, probes.length - limit) : 0;
  const lines = [...head, ...probes.slice(first).map((probe) => probeLine(probe, run)), ...tail];
  return Number.isFinite(limit) && lines.length > limit ? lines.slice(lines.length - limit) : lines;
}

// The sparkline's slots: 60 for an open-ended run (only the newest 60 probes drawn), else the
// run's count, at least 2.
export function sparkCapacity(count: number): number {
  return count === 0 ? 60 : Math.max(count, 2);
}

export function hopLine(hop: TracerouteHop): ResultLine {
  let text = `${String(hop.ttl).padStart(2, " ")}  ${hop.ip ?? "* * *"}`;
  if (typeof hop.rttMs === "number") text += `  ${formatWholeMs(hop.rttMs)}`;
  if (hop.reached) return { text: `${text}  (destination reached)`, tone: "good" };
  return { text };
}

export function tracerouteHeader(host: string, ip: string): ResultLine {
  return { text: `traceroute to ${host} (${ip}), 30 hops max`, tone: "muted" };
}
