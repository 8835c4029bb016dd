// The long-run test's arithmetic: per-target statistics, outages and the stored summary from
// raw samples, the chart's buckets and scale, and the CSV and provider report texts.
import { build } from "../../../bridge/platform";
import type { LongrunSummary, LongrunTarget } from "../../../bridge/types";
import { csvField } from "../../../format/csv";
import { formatTimestamp } from "../../../format/format";
import { toolsText } from "../../../i18n/tools-texts";
import { formatFigure, formatPercent } from "../../../format/format";

export type Target = LongrunTarget;

export interface Series {
  key: string;
  name: string;
  times: number[];
  latencies: (number | null)[];
}

export interface Outage {
  key: string;
  start: number;
  end: number;
  lost: number;
  ongoing: boolean;
}

export interface TargetStats {
  sent: number;
  lost: number;
  lossPct: number;
  avgMs: number | null;
  minMs: number | null;
  maxMs: number | null;
  p95Ms: number | null;
  jitterMs: number | null;
  outages: Outage[];
  longestOutageMs: number;
}

export function outageThreshold(intervalMs: number): number {
  return Math.max(2, Math.ceil(3_000 / intervalMs));
}

export function findOutages(series: Series, intervalMs: number): Outage[] {
  const threshold = outageThreshold(intervalMs);
  const gap = 3 * intervalMs + 2_000;
  const outages: Outage[] = [];
  let runStart = -1;
  let runLast = -1;
  let runCount = 0;
  const close = (end: number, ongoing: boolean) => {
    if (runCount >= threshold) outages.push({ key: series.key, start: runStart, end, lost: runCount, ongoing });
    runCount = 0;
  };
  for (let i = 0; i < series.times.length; i++) {
    const t = series.times[i];
    const lost = series.latencies[i] === null;
    if (runCount > 0 && t - runLast > gap) close(runLast, false);
    if (lost) {
      if (runCount === 0) runStart = t;
      runLast = t;
      runCount++;
    } else if (runCount > 0) {
      close(t, false);
    }
  }
  if (runCount > 0) close(runLast, true);
  return outages;
}

export function seriesStats(series: Series, intervalMs: number): TargetStats {
  const sent = series.latencies.length;
  const answered: number[] = [];
  let jitterSum = 0;
  let pairs = 0;
  let previous: number | null = null;
  for (const latency of series.latencies) {
    if (latency === null) {
      previous = null;
      continue;
    }
    answered.push(latency);
    if (previous !== null) {
      jitterSum += Math.abs(latency - previous);
      pairs++;
    }
    previous = latency;
  }
  const lost = sent - answered.length;
  const sorted = [...answered].sort((a, b) => a - b);
  const rank = Math.min(sorted.length, Math.max(1, Math.ceil(0.95 * sorted.length)));
  const outages = findOutages(series, intervalMs);
  return {
    sent,
    lost,
    lossPct: sent === 0 ? 0 : (lost * 100) / sent,
    avgMs: answered.length ? answered.reduce((a, b) => a + b, 0) / answered.length : null,
    minMs: answered.length ? sorted[0] : null,
    maxMs: answered.length ? sorted[sorted.length - 1] : null,
    p95Ms: answered.length ? sorted[rank - 1] : null,
    jitterMs: pairs ? jitterSum / pairs : null,
    outages,
    longestOutageMs: outages.reduce((longest, outage) => Math.max(longest, outage.end - outage.start), 0),
  };
}

export function buildSummary(series: readonly Series[], targets: readonly Target[], intervalMs: number): LongrunSummary {
  const rows = series.map((item) => {
    const stats = seriesStats(item, intervalMs);
    const label = targets.find((target) => target.key === item.key)?.label ?? item.name;
    return {
      key: item.key, label, sent: stats.sent, lost: stats.lost, lossPct: stats.lossPct, avgMs: stats.avgMs,
      minMs: stats.minMs, maxMs: stats.maxMs, p95Ms: stats.p95Ms, jitterMs: stats.jitterMs,
      outages: stats.outages.length, longestOutageMs: stats.longestOutageMs,
    };
  });
  return {
    targets: rows,
    worstLossPct: rows.reduce((worst, row) => Math.max(worst, row.lossPct), 0),
    outages: rows.reduce((count, row) => count + row.outages, 0),
    longestOutageMs: rows.reduce((longest, row) => Math.max(longest, row.longestOutageMs), 0),
  };
}

// Formats of the long-run view.
export const lrNumber = formatFigure;

export const lrLoss = (pct: number): string => formatPercent(pct, "fine");

const two = (value: number) => String(value).padStart(2, "0");

export function lrDuration(ms: number): string {
  const seconds = Math.max(0, Math.round(ms / 1000));
  if (seconds >= 3600) return `${Math.floor(seconds / 3600)} h ${two(Math.floor((seconds % 3600) / 60))} min`;
  if (seconds >= 60) return `${Math.floor(seconds / 60)} min ${two(seconds % 60)} s`;
  return `${seconds} s`;
}

export function clockTime(ms: number): string {
  const date = new Date(ms);
  return `${two(date.getHours())}:${two(date.getMinutes())}:${two(date.getSeconds())}`;
}

export function shortClock(ms: number): string {
  const date = new Date(ms);
  return `${two(date.getHours())}:${two(date.getMinutes())}`;
}

export const SERIES_COLOURS = ["var(--color-primary-soft)", "var(--color-good)", "var(--color-warn)", "var(--color-accent)", "#bf5af2", "#ff6482"];

export function seriesName(target: Target): string {
  if (target.key === "internet") return toolsText("internet");
  if (target.key === "router") return toolsText("router");
  return target.key.startsWith("host") ? target.label : target.host || target.label;
}

// The chart: 338 buckets over the test's time, each with its answered average and a lost mark.
export const BUCKETS = 338;

export interface Bucket {
  avg: number | null;
  lost: boolean;
}

export function bucketIndex(t: number, start: number, end: number): number {
  const index = Math.floor(((t - start) / Math.max(1, end - start)) * BUCKETS);
  return Math.min(BUCKETS - 1, Math.max(0, index));
}

export function buckets(series: Series, start: number, end: number): Bucket[] {
  const sums = new Float64Array(BUCKETS);
  const counts = new Uint32Array(BUCKETS);
  const lost = new Uint8Array(BUCKETS);
  for (let i = 0; i < series.times.length; i++) {
    const index = bucketIndex(series.times[i], start, end);
    const latency = series.latencies[i];
    if (latency === null) lost[index] = 1;
    else {
      sums[index] += latency;
      counts[index]++;
    }
  }
  return Array.from({ length: BUCKETS }, (_, i) => ({ avg: counts[i] ? sums[i] / counts[i] : null, lost: lost[i] === 1 }));
}

const STEPS = [20, 50, 100, 200, 500, 1_000, 2_000];

export function scaleTop(largestAverage: number): number {
  const wanted = Math.min(2_000, Math.max(largestAverage, 20) * 1.1);
  return STEPS.find((step) => step >= wanted) ?? 2_000;
}

export function longrunCsv(series: readonly Series[], targets: readonly Target[]): string {
  const rows: { t: number; order: number; line: string }[] = [];
  series.forEach((item, order) => {
    const target = item.key === "host" ? targets.find((t) => t.key === item.key)?.label ?? item.name : item.key;
    const name = csvField(target);
    item.times.forEach((t, i) => {
      const latency = item.latencies[i];
      rows.push({ t, order, line: `${new Date(t).toISOString()},${name},${latency === null ? "" : latency.toFixed(2)},${latency === null ? 1 : 0}` });
    });
  });
  rows.sort((a, b) => a.t - b.t || a.order - b.order);
  return ["timestamp,target,latency_ms,lost", ...rows.map((row) => row.line)].join("\n");
}

function sameLocalDay(a: number, b: number): boolean {
  const x = new Date(a);
  const y = new Date(b);
  return x.getFullYear() === y.getFullYear() && x.getMonth() === y.getMonth() && x.getDate() === y.getDate();
}

export interface ReportInput {
  start: number;
  end: number;
  intervalMs: number;
  meta: Record<string, unknown>;
  series: readonly Series[];
}

export function providerText(meta: Record<string, unknown>): string {
  const isp = typeof meta.isp === "string" ? meta.isp.trim() : "";
  let asn = typeof meta.asn === "string" ? meta.asn.trim() : "";
  if (isp && asn.includes(isp)) asn = asn.split(/\s+/)[0];
  return [isp, asn].filter(Boolean).join(", ");
}

export function longrunReport(input: ReportInput): string {
  const meta = input.meta;
  const text = (key: string, values: Record<string, unknown> = {}) => toolsText(key, values);
  const lines = [
    text("lrReportTitle"),
    text("dxLrReportApp", { version: typeof meta.appVersion === "string" && meta.appVersion ? meta.appVersion : build().version }),
    "",
    text("lrReportPeriod", { start: formatTimestamp(input.start), end: formatTimestamp(input.end), duration: lrDuration(input.end - input.start) }),
  ];
  const network = typeof meta.networkType === "string" ? meta.networkType.trim() : "";
  if (network) lines.push(`${text("lrReportNetwork")}: ${network}`);
  const ip = typeof meta.publicIp === "string" ? meta.publicIp.trim() : "";
  if (ip) lines.push(`${text("lrReportIp")}: ${ip}`);
  const provider = providerText(meta);
  if (provider) lines.push(`${text("lrReportProvider")}: ${provider}`);
  lines.push(text("lrReportProbe", { n: String(Math.round(input.intervalMs / 1000)) }), "");
  for (const item of input.series) {
    lines.push(item.name);
    if (item.latencies.length === 0) {
      lines.push(`  ${text("lrNotMeasured")}`, "");
      continue;
    }
    const stats = seriesStats(item, input.intervalMs);
    lines.push(`  ${text("lrReportCounts", { sent: String(stats.sent), lost: String(stats.lost), pct: formatPercent(stats.lossPct, "fine") })}`);
    lines.push(`  ${text("lrReportLatency", { avg: lrNumber(stats.avgMs), p95: lrNumber(stats.p95Ms), max: lrNumber(stats.maxMs), jitter: lrNumber(stats.jitterMs) })}`);
    if (stats.outages.length === 0) lines.push(`  ${text("lrReportNoOutages")}`);
    else {
      lines.push(`  ${text("lrReportOutages", { count: String(stats.outages.length), longest: lrDuration(stats.longestOutageMs) })}`);
      for (const outage of stats.outages) {
        const end = sameLocalDay(outage.start, outage.end) ? clockTime(outage.end) : formatTimestamp(outage.end);
        let line = `    - ${text("lrReportOutageLine", { start: formatTimestamp(outage.start), end, duration: lrDuration(outage.end - outage.start) })}`;
        if (outage.ongoing) line += ` (${text("lrStillDown")})`;
        lines.push(line);
      }
    }
    lines.push("");
  }
  lines.push(text("dxLrReportFooter"));
  return lines.join("\n");
}
