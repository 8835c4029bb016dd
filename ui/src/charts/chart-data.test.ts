import { describe, expect, it } from "vitest";
import { chartColumns, sparklineRuns } from "./chart-data";

describe("chart columns", () => {
  it("places points at equal steps, keeps lost probes as gaps and leaves headroom", () => {
    const columns = chartColumns([
      { timestampMs: 1000, latencyMs: 20 },
      { timestampMs: 2000, latencyMs: null },
      { timestampMs: 9000, latencyMs: 100 },
    ]);
    expect([...columns.x]).toEqual([0, 1, 2]);
    expect(columns.y).toEqual([20, null, 100]);
    expect([...columns.times]).toEqual([1000, 2000, 9000]);
    expect(columns.yMax).toBe(120);
  });

  it.each([
    [[], 60],
    [[10, 40], 60],
    [[null], 60],
    [[51], 61.2],
  ])("latencies %j give a top of %d ms", (latencies, top) => {
    const history = latencies.map((latencyMs, i) => ({ timestampMs: i, latencyMs }));
    expect(chartColumns(history).yMax).toBeCloseTo(top);
  });

  it("holds a full day of one-second samples", () => {
    const history = Array.from({ length: 86_400 }, (_, i) => ({ timestampMs: i * 1000, latencyMs: i % 97 === 0 ? null : 20 + (i % 13) }));
    const columns = chartColumns(history);
    expect(columns.x.length).toBe(86_400);
    expect(columns.y.filter((v) => v === null).length).toBe(Math.ceil(86_400 / 97));
  });
});

describe("sparkline", () => {
  it("breaks the line at a lost reading instead of dropping to zero", () => {
    expect(sparklineRuns([10, 20, null, 30, 20], 5, 40, 10)).toEqual(["0,9 10,5", "30,1 40,5"]);
  });

  it("starts part-way across with fewer values than its capacity and ends at the right edge", () => {
    const [run] = sparklineRuns([10, 20], 60, 59, 10);
    expect(run).toBe("58,9 59,1");
  });

  it("draws nothing without values", () => {
    expect(sparklineRuns([null, null], 60, 100, 20)).toEqual([]);
  });
});
