// The system snapshot and process rows as the System view reads them, and the load colours.
import type { Tone } from "../../../theme/tones";

export interface Snapshot {
  cpuPct: number | null;
  cpuPerCore: (number | null)[];
  memUsedBytes: number | null;
  memTotalBytes: number | null;
  gpu?: { usagePct: number; dedicatedMemBytes: number } | null;
}

export interface ProcessRow {
  pid: number;
  name: string;
  cpuPct: number;
  memBytes: number;
  // The program may end it (the user's own process, or the program holds the right to end any).
  canEnd?: boolean;
}

export function clampPct(value: number): number {
  return Number.isFinite(value) ? Math.min(100, Math.max(0, value)) : 0;
}

// Bad above 90 %, warn above 70 %, else good.
export function loadTone(pct: number): Tone {
  if (pct > 90) return "bad";
  if (pct > 70) return "warn";
  return "good";
}
