// The tools' sparkline: recent values right-aligned in a ring of `capacity` slots, on a drawing
// space 200 units wide; a missing value breaks the line into pieces.
export const SPARK_WIDTH = 200;

export interface SparkPoint {
  x: number;
  y: number;
}

// The pieces of line to draw; empty when fewer than two values are present (only the box shows).
export function sparkPieces(samples: readonly (number | null | undefined)[], capacity: number, height: number): SparkPoint[][] {
  const present = samples.filter((value): value is number => typeof value === "number" && Number.isFinite(value));
  if (present.length < 2) return [];
  let min = Infinity;
  let max = -Infinity;
  for (const value of present) {
    if (value < min) min = value;
    if (value > max) max = value;
  }
  const span = Math.max(max - min, 1);
  const slots = Math.max(capacity - 1, 1);
  const pieces: SparkPoint[][] = [];
  let piece: SparkPoint[] = [];
  samples.forEach((value, k) => {
    if (typeof value !== "number" || !Number.isFinite(value)) {
      if (piece.length > 0) pieces.push(piece);
      piece = [];
      return;
    }
    piece.push({
      x: ((capacity - samples.length + k) * SPARK_WIDTH) / slots,
      y: height - 2 - ((value - min) / span) * (height - 4),
    });
  });
  if (piece.length > 0) pieces.push(piece);
  return pieces;
}
