import { describe, expect, it } from "vitest";
import type { VessaMetrics } from "../bridge/types";
import { normalizeMetrics } from "./readings";

describe("metrics as the views read them", () => {
  it("shows a reading flagged unmeasurable without its status and keeps the others", () => {
    const base = { label: "x", latencyMs: 10, jitterMs: 1, packetLossPct: 0 };
    const metrics = normalizeMetrics({
      vessaScore: { score: 90, state: "instant" },
      gateway: { ...base, id: "gateway", status: "down", unmeasurable: true },
      wan: { ...base, id: "wan", status: "online" },
      activeTarget: null,
      targets: [{ ...base, id: "a", status: "degraded", unmeasurable: true }, null],
    } as unknown as VessaMetrics);
    expect(metrics.gateway?.status).toBe("unmeasurable");
    expect(metrics.wan?.status).toBe("online");
    expect(metrics.activeTarget).toBeNull();
    expect(metrics.targets.map((t) => t.status)).toEqual(["unmeasurable"]);
  });

  it("reads a payload without targets as an empty list", () => {
    expect(normalizeMetrics({ vessaScore: { score: 1, state: "degraded" } } as VessaMetrics).targets).toEqual([]);
  });
});
