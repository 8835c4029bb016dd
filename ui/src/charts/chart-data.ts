// Turns a latency history into the chart's columns: points at equal steps in their order, a
// lost probe as a gap (null), and the vertical range.
import type { HistoryPoint } from "../bridge/types";

export interface ChartColumns {
  x: Float64Array;
  y: (number | null)[];
  times: Float64Array;
  yMax: number;
}

export function chartColumns(history: readonly HistoryPoint[]): ChartColumns {
  const count = history.length;
  const x = new Float64Array(count);
  const times = new Float64Array(count);
  const y: (number | null)[] = new Array(count);
  let highest = 0;
  for (let i = 0; i < count; i++) {
    const point = history[i];
    x[i] = i;
    times[i] = point.timestampMs;
    const latency = point.latencyMs;
    if (typeof latency === "number" && Number.isFinite(latency)) {
      y[i] = latency;
      if (latency > highest) highest = latency;
    } else {
      y[i] = null;
    }
  }
  return { x, y, times, yMax: Math.max(60, highest * 1.2) };
}

// The sparkline's points over a ring of `capacity` values, right-aligned: fewer values start
// part-way across. Each run of values without a gap is one polyline.
export function sparklineRuns(values: readonly (number | null)[], capacity: number, width: number, height: number): string[] {
  const finite = values.filter((v): v is number => typeof v === "number" && Number.isFinite(v));
  if (finite.length === 0) return [];
  const max = Math.max(...finite);
  const min = Math.min(...finite);
  const span = max - min || 1;
  const step = capacity > 1 ? width / (capacity - 1) : 0;
  const offset = capacity - values.length;
  const runs: string[] = [];
  let current: string[] = [];
  values.forEach((value, index) => {
    if (typeof value !== "number" || !Number.isFinite(value)) {
      if (current.length) runs.push(current.join(" "));
      current = [];
      return;
    }
    const px = (offset + index) * step;
    const py = height - 1 - ((value - min) / span) * (height - 2);
    current.push(`${round(px)},${round(py)}`);
  });
  if (current.length) runs.push(current.join(" "));
  return runs;
}

const round = (value: number) => Math.round(value * 10) / 10;
