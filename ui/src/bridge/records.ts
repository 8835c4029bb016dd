// The records that the dashboard group's and the tools' commands answer, each with the check its
// command wrapper makes once. Views import the types; only the wrappers use the checks.
import { listOf, recordOf } from "./decode";

export interface AppStatusView {
  currentVersion: string;
  latestVersion: string | null;
  updateAvailable: boolean;
  unsupported: boolean;
  updateUrl: string | null;
  noticeText: string | null;
  noticeUrl: string | null;
  selfUpdate: boolean;
}

export const appStatus = recordOf<AppStatusView>({
  currentVersion: "text", updateAvailable: "boolean", unsupported: "boolean", selfUpdate: "boolean",
  latestVersion: "text?", updateUrl: "text?", noticeText: "text?", noticeUrl: "text?",
});

export interface Snapshot {
  cpuPct: number | null;
  cpuPerCore: (number | null)[];
  memUsedBytes: number | null;
  memTotalBytes: number | null;
  gpu?: { usagePct: number; dedicatedMemBytes: number } | null;
}

export const systemSnapshot = recordOf<Snapshot>({ cpuPct: "number?", memUsedBytes: "number?", memTotalBytes: "number?" });

export interface ProcessRow {
  pid: number;
  name: string;
  cpuPct: number;
  memBytes: number;
  // The program may end it (the user's own process, or the program holds the right to end any).
  canEnd?: boolean;
}

export const processRows = listOf(recordOf<ProcessRow>({ pid: "number", name: "text", cpuPct: "number", memBytes: "number" }));

export interface GameInfo {
  slug: string;
  name: string;
}

export const gameList = listOf(recordOf<GameInfo>({ slug: "text", name: "text" }));

export interface GameServerEntry {
  id: number;
  gameSlug: string;
  regionGroup: string;
  label: string;
  address: string;
}

export const gameServerList = listOf(
  recordOf<GameServerEntry>({ id: "number", gameSlug: "text", regionGroup: "text", label: "text", address: "text" }),
);

export interface GameServerLatency {
  address: string;
  latencyMs: number | null;
}

export const gameServerLatencies = listOf(recordOf<GameServerLatency>({ address: "text", latencyMs: "number?" }));

export interface HistoryEntry {
  id: number;
  tool: string;
  host: string;
  resolvedIp: string | null;
  startedAtMs: number;
  finishedAtMs: number;
  cancelled: boolean;
  summary: Record<string, unknown> | null;
}

export const historyEntries = listOf(
  recordOf<HistoryEntry>({ id: "number", tool: "text", host: "text", startedAtMs: "number", finishedAtMs: "number" }),
);

export interface SubnetInfo {
  version: number;
  address: string;
  prefix: number;
  network: string;
  broadcast?: string | null;
  firstHost: string;
  lastHost: string;
  hostCount: string;
  addressCount: string;
  mask: string;
  wildcard?: string | null;
  maskBinary?: string | null;
  class?: string | null;
  kind: string;
  isNetworkAddress: boolean;
}

export const subnetInfo = recordOf<SubnetInfo>({ version: "number", prefix: "number", network: "text", kind: "text" });

export interface SplitResult {
  rows: string[];
  total: string | number;
  truncated: boolean;
}

export const splitResult = recordOf<SplitResult>({ truncated: "boolean" });
