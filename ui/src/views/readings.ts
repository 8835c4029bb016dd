// The engine marks a reading it cannot measure with a flag beside its status; the views show such
// a reading without a tone or status word, as the status "unmeasurable".
import type { TargetReading, VessaMetrics } from "../bridge/types";

function reading(value: TargetReading | null | undefined): TargetReading | null {
  if (!value || typeof value !== "object") return null;
  return (value as { unmeasurable?: unknown }).unmeasurable === true ? { ...value, status: "unmeasurable" } : value;
}

export function normalizeMetrics(payload: VessaMetrics): VessaMetrics {
  return {
    ...payload,
    gateway: reading(payload.gateway),
    wan: reading(payload.wan),
    activeTarget: reading(payload.activeTarget),
    targets: (Array.isArray(payload.targets) ? payload.targets : []).map((r) => reading(r)).filter((r): r is TargetReading => r !== null),
  };
}

// Whether two JSON values read the same (the records of one tick against the last one's).
export function sameValue(a: unknown, b: unknown): boolean {
  if (a === b) return true;
  if (typeof a !== "object" || typeof b !== "object" || a === null || b === null) return false;
  if (Array.isArray(a) !== Array.isArray(b)) return false;
  const aKeys = Object.keys(a);
  if (aKeys.length !== Object.keys(b).length) return false;
  return aKeys.every((key) => Object.hasOwn(b, key) && sameValue((a as Record<string, unknown>)[key], (b as Record<string, unknown>)[key]));
}

// Gives `merged` the last tick's record for `key` when both read the same.
function keepSame<K extends keyof VessaMetrics>(last: VessaMetrics, merged: VessaMetrics, key: K): void {
  if (sameValue(last[key], merged[key])) merged[key] = last[key];
}

// The new tick's metrics, keeping the last tick's record for every part that reads the same
// (each reading, the interface, the list of readings, the whole), so that a view given an
// unchanged part can tell by identity and skip its redrawing.
export function keepUnchanged(last: VessaMetrics | null, next: VessaMetrics): VessaMetrics {
  if (last === null) return next;
  const lastById = new Map(last.targets.map((reading) => [reading.id, reading]));
  const targets = next.targets.map((reading) => {
    const before = lastById.get(reading.id);
    return before !== undefined && sameValue(before, reading) ? before : reading;
  });
  const sameTargets = targets.length === last.targets.length && targets.every((reading, i) => reading === last.targets[i]);
  const merged: VessaMetrics = { ...next, targets: sameTargets ? last.targets : targets };
  for (const key of Object.keys(merged) as (keyof VessaMetrics)[]) {
    if (key !== "targets") keepSame(last, merged, key);
  }
  const unchanged = Object.keys(merged).length === Object.keys(last).length &&
    (Object.keys(merged) as (keyof VessaMetrics)[]).every((key) => merged[key] === last[key]);
  return unchanged ? last : merged;
}
