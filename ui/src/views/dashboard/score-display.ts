// How scores, reasons and score criteria are shown, shared by the dashboard cards, the settings
// panel and the floating windows.
import type { DashboardTexts } from "../../i18n/dashboard-texts";
import type { DashboardTable } from "../../i18n/dashboard/table";
import type { ScoreCriteria, ScoreReason, ServiceTarget, Thresholds } from "../../bridge/types";
import { formatLatency, formatPercent } from "../../format/format";

export const STANDARD: Thresholds = { pingGoodMs: 150, pingBadMs: 300, jitterGoodMs: 30, lossGoodPct: 2 };
export const SLOW: Thresholds = { pingGoodMs: 300, pingBadMs: 600, jitterGoodMs: 60, lossGoodPct: 5 };
export const DEFAULT_CRITERIA: ScoreCriteria = { mode: "standard", custom: { ...STANDARD } };

// Least, greatest and step of each custom limit; the fallback is the standard value.
export const LIMIT_RANGES: Record<keyof Thresholds, { min: number; max: number; step: number }> = {
  pingGoodMs: { min: 20, max: 500, step: 10 },
  pingBadMs: { min: 50, max: 1500, step: 10 },
  jitterGoodMs: { min: 5, max: 150, step: 5 },
  lossGoodPct: { min: 0.5, max: 10, step: 0.5 },
};

function cleanOne(key: keyof Thresholds, value: unknown): number {
  const { min, max, step } = LIMIT_RANGES[key];
  const number = typeof value === "number" && Number.isFinite(value) ? value : STANDARD[key];
  const limited = Math.min(max, Math.max(min, number));
  const stepped = Math.round(Math.round(limited / step) * step * 1000) / 1000;
  return Math.min(max, Math.max(min, stepped));
}

// Custom limits as the engine applies them: each clamped to its range and step, and "bad" kept
// above "good".
export function cleanLimits(custom: Partial<Record<keyof Thresholds, unknown>> | null | undefined): Thresholds {
  const source = custom ?? {};
  const cleaned: Thresholds = {
    pingGoodMs: cleanOne("pingGoodMs", source.pingGoodMs),
    pingBadMs: cleanOne("pingBadMs", source.pingBadMs),
    jitterGoodMs: cleanOne("jitterGoodMs", source.jitterGoodMs),
    lossGoodPct: cleanOne("lossGoodPct", source.lossGoodPct),
  };
  if (!(cleaned.pingBadMs > cleaned.pingGoodMs)) cleaned.pingBadMs = Math.min(1500, cleaned.pingGoodMs + 10);
  return cleaned;
}

// One custom limit changed in the settings panel (or all four, for "Use Standard values").
export function changeLimits(custom: Thresholds, change: Partial<Thresholds>): Thresholds {
  const next = { ...custom, ...change };
  if (!(next.pingBadMs > next.pingGoodMs)) next.pingBadMs = next.pingGoodMs + 10;
  return cleanLimits(next);
}

export function effectiveLimits(criteria: ScoreCriteria | null | undefined): Thresholds {
  if (criteria?.mode === "slow") return { ...SLOW };
  if (criteria?.mode === "custom") return cleanLimits(criteria.custom);
  return { ...STANDARD };
}

export function criteriaModeName(mode: string | undefined, table: DashboardTable): string {
  if (mode === "slow") return table.criteriaSlow;
  if (mode === "custom") return table.criteriaCustom;
  return table.criteriaStandard;
}

export function criteriaSummary(criteria: ScoreCriteria | null | undefined, { table, format }: DashboardTexts): string {
  const limits = effectiveLimits(criteria);
  return format(table.criteriaSummary, {
    ping_good: String(limits.pingGoodMs),
    ping_bad: String(limits.pingBadMs),
    jitter_good: String(limits.jitterGoodMs),
    loss_good: String(limits.lossGoodPct),
  });
}

export function reasonText(reason: ScoreReason | null | undefined, { table, format }: DashboardTexts): string | null {
  if (!reason || typeof reason.value !== "number") return null;
  switch (reason.kind) {
    case "loss":
      return format(table.reasonLoss, { value: formatPercent(reason.value, "one") });
    case "jitter":
      return format(table.reasonJitter, { value: formatLatency(reason.value) });
    case "latency":
      return format(table.reasonLatency, { value: formatLatency(reason.value) });
    case "low":
      return format(table.reasonLow, { value: String(Math.round(reason.value)) });
    default:
      return null;
  }
}

// The label of the active target: the internet reference, a service target's label, or the id.
export function targetLabel(id: string, targets: readonly ServiceTarget[], table: DashboardTable): string {
  if (id === "wan") return table.publicWan;
  return targets.find((target) => target.id === id)?.label ?? id;
}

// Trip time of the travelling dot on a connector: faster hops send faster dots.
export function dotTripMs(latencyMs: number | null | undefined): number {
  if (typeof latencyMs !== "number" || !Number.isFinite(latencyMs)) return 3000;
  const clamped = Math.min(1000, Math.max(1, latencyMs));
  return 300 + Math.sqrt(clamped / 1000) * 2700;
}

// Mean, smallest and largest latency of a history, ignoring lost probes.
export function historyStats(points: readonly { latencyMs: number | null }[]): { avg: number | null; best: number | null; worst: number | null } {
  let sum = 0;
  let count = 0;
  let best = Number.POSITIVE_INFINITY;
  let worst = Number.NEGATIVE_INFINITY;
  for (const point of points) {
    const value = point.latencyMs;
    if (typeof value !== "number" || !Number.isFinite(value)) continue;
    sum += value;
    count++;
    if (value < best) best = value;
    if (value > worst) worst = value;
  }
  if (count === 0) return { avg: null, best: null, worst: null };
  return { avg: sum / count, best, worst };
}
