// The system snapshot and process rows as the System view reads them, and the load colours.
import type { Tone } from "../../../theme/tones";

export type { ProcessRow, Snapshot } from "../../../bridge/records";

export function clampPct(value: number): number {
  return Number.isFinite(value) ? Math.min(100, Math.max(0, value)) : 0;
}

// Bad above 90 %, warn above 70 %, else good.
export function loadTone(pct: number): Tone {
  if (pct > 90) return "bad";
  if (pct > 70) return "warn";
  return "good";
}
