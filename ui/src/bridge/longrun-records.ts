// The long-run test's records: what its start sends and answers, the stored sessions, their
// sample pages and the summary the page computes and stores, each with the check its command
// wrapper makes once.
import { listOf, recordOf, type Decoder } from "./decode";
import type { JsonObject } from "./types";

export interface LongrunTarget {
  key: string;
  label: string;
  host?: string | null;
  // The address the native side resolved the host to when the test started.
  ip?: string | null;
}

// What the start command is given, as JSON text.
export interface LongrunConfig {
  targets: LongrunTarget[];
  interval_ms: number;
  duration_s: number;
  meta: Record<string, string>;
}

export interface LongrunStarted {
  session_id: number;
  // The targets as the native side accepted them.
  targets?: LongrunTarget[];
}

// One target's figures in the stored summary.
export interface LongrunSummaryRow {
  key: string;
  label: string;
  sent: number;
  lost: number;
  lossPct: number;
  avgMs: number | null;
  minMs: number | null;
  maxMs: number | null;
  p95Ms: number | null;
  jitterMs: number | null;
  outages: number;
  longestOutageMs: number;
}

export interface LongrunSummary {
  targets: LongrunSummaryRow[];
  worstLossPct: number;
  outages: number;
  longestOutageMs: number;
}

export interface LongrunSession {
  id: number;
  startedAtMs: number;
  endedAtMs: number | null;
  intervalMs: number;
  durationS: number;
  targets: LongrunTarget[];
  meta: JsonObject | null;
  // Stored by an earlier page; only the figures the list shows are relied on.
  summary: Partial<LongrunSummary> | null;
  sampleCount: number;
  running: boolean;
}

// A sample: its id, time, target key and latency (null when lost).
export type LongrunSample = [id: number, timestampMs: number, key: string, latencyMs: number | null];

const target = recordOf<LongrunTarget>({ key: "text", label: "text", host: "text?", ip: "text?" });

export const startAnswer: Decoder<LongrunStarted> = (value) => {
  const started = recordOf<LongrunStarted>({ session_id: "number", targets: "list?" })(value);
  return started !== null && (started.targets === undefined || listOf(target)(started.targets) !== null) ? started : null;
};

const session: Decoder<LongrunSession> = (value) => {
  const found = recordOf<LongrunSession>({
    id: "number", startedAtMs: "number", endedAtMs: "number|null", intervalMs: "number", durationS: "number", targets: "list",
    meta: "object|null", summary: "object|null", sampleCount: "number", running: "boolean",
  })(value);
  if (found === null || listOf(target)(found.targets) === null) return null;
  const summary = found.summary === null ? {} : found.summary;
  return recordOf({ worstLossPct: "number?", outages: "number?" })(summary) === null ? null : found;
};

// The stored sessions; one that cannot be shown is left out, not the whole list.
export const sessionList: Decoder<LongrunSession[]> = (value) =>
  Array.isArray(value) ? value.map(session).filter((entry): entry is LongrunSession => entry !== null) : null;

function isSample(value: unknown): value is LongrunSample {
  return Array.isArray(value) && value.length === 4 && typeof value[0] === "number" && typeof value[1] === "number"
    && typeof value[2] === "string" && (value[3] === null || typeof value[3] === "number");
}

export const samplePage: Decoder<LongrunSample[]> = (value) =>
  Array.isArray(value) && value.every(isSample) ? value : null;

