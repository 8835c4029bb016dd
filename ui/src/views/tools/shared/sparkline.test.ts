import { describe, expect, it } from "vitest";
import { sparkPieces } from "./sparkline";

describe("the sparkline's pieces", () => {
  it("a gap splits the line: [5, missing, 7, 9] in 4 slots leaves 5 alone and ends 9 at the right edge", () => {
    const pieces = sparkPieces([5, null, 7, 9], 4, 20);
    expect(pieces).toHaveLength(2);
    expect(pieces[0]).toHaveLength(1);
    expect(pieces[0][0].x).toBe(0);
    expect(pieces[1].map((p) => p.x)).toEqual([400 / 3, 200]);
    // The smallest value sits at the bottom margin, the largest at the top one.
    expect(pieces[0][0].y).toBe(18);
    expect(pieces[1][1].y).toBe(2);
  });

  it.each([
    [[], 0],
    [[7], 0],
    [[7, null, null], 0],
  ])("with fewer than two values (%j) draws only the box", (samples, count) => {
    expect(sparkPieces(samples, 4, 20)).toHaveLength(count);
  });

  it("right-aligns fewer samples than slots and keeps a flat line inside the box", () => {
    const pieces = sparkPieces([3, 3], 5, 10);
    expect(pieces[0].map((p) => p.x)).toEqual([150, 200]);
    expect(pieces[0].every((p) => p.y === 8)).toBe(true);
  });
});
