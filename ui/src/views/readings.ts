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
