// What the History view shows of a recorded run: its one-line summary and its details. A
// missing list counts as empty and a missing number as 0.
import type { DashboardTexts } from "../../../i18n/dashboard-texts";
import type { DashboardTable } from "../../../i18n/dashboard/table";
import type { Tone } from "../../../theme/tones";
import { formatCompactMs, formatLatency, formatPercent, formatWholeMs } from "../../../format/format";

import type { HistoryEntry } from "../../../bridge/records";
export type { HistoryEntry } from "../../../bridge/records";

type Fields = Record<string, unknown>;

const num = (value: unknown): number => (typeof value === "number" && Number.isFinite(value) ? value : 0);
const list = (value: unknown): Fields[] =>
  Array.isArray(value) ? value.filter((item): item is Fields => typeof item === "object" && item !== null) : [];

export function summaryLine(entry: HistoryEntry, { table, format }: DashboardTexts): string {
  const summary = entry.summary ?? {};
  switch (entry.tool) {
    case "ping": {
      const text = format(table.histPing, {
        received: String(num(summary.received)),
        sent: String(num(summary.sent)),
        loss: formatPercent(num(summary.packetLossPct), "whole"),
      });
      const avg = summary.avgMs;
      return typeof avg === "number" && Number.isFinite(avg) ? text + format(table.histAvg, { avg: formatLatency(avg) }) : text;
    }
    case "traceroute":
      return `${format(table.histTrace, { count: list(summary.hops).length })}, ${summary.reached === true ? table.histReached : table.histNotReached}`;
    case "portCheck": {
      const results = list(summary.results);
      return format(table.histPorts, { open: String(results.filter((result) => result.open === true).length), total: String(results.length) });
    }
    default:
      return format(table.histRecords, { count: list(summary.records).length });
  }
}

export interface DetailChip {
  text: string;
  tone: Tone | null;
}

export interface DetailLine {
  text: string;
  tone: Tone | null;
  recordType?: string;
}

export type Details = { kind: "chips"; chips: DetailChip[] } | { kind: "lines"; lines: DetailLine[] };

export function entryDetails(entry: HistoryEntry, table: DashboardTable): Details {
  const summary = entry.summary ?? {};
  switch (entry.tool) {
    case "ping":
      return {
        kind: "chips",
        chips: list(summary.probes).map((probe) => {
          const latency = probe.latencyMs;
          const lost = typeof latency !== "number" || !Number.isFinite(latency);
          return { text: `#${num(probe.sequence)} ${lost ? table.histTimeout : formatCompactMs(latency)}`, tone: lost ? "bad" : null };
        }),
      };
    case "traceroute":
      return {
        kind: "lines",
        lines: list(summary.hops).map((hop) => {
          let text = `${String(num(hop.ttl)).padStart(2, " ")}  ${typeof hop.ip === "string" && hop.ip ? hop.ip : "* * *"}`;
          if (typeof hop.rttMs === "number" && Number.isFinite(hop.rttMs)) text += `  ${formatWholeMs(hop.rttMs)}`;
          return { text, tone: hop.reached === true ? "good" : null };
        }),
      };
    case "portCheck":
      return {
        kind: "chips",
        chips: list(summary.results).map((result) => ({
          text: `${num(result.port)} ${result.open === true ? table.histOpen : table.histClosed}`,
          tone: result.open === true ? "good" : null,
        })),
      };
    default:
      return {
        kind: "lines",
        lines: list(summary.records).map((record) => ({
          recordType: String(record.recordType ?? ""),
          text: String(record.value ?? ""),
          tone: null,
        })),
      };
  }
}
