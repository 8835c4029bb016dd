import { describe, expect, it } from "vitest";
import type { VessaMetrics } from "../bridge/types";
import { keepUnchanged, normalizeMetrics } from "./readings";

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

  describe("from one tick to the next", () => {
    const reading = (id: string, latencyMs: number | null) => ({ id, label: id, ip: null, latencyMs, jitterMs: 1, packetLossPct: 0, status: "online" });
    const tick = (wan: number | null, a: number | null, b: number | null): VessaMetrics => ({
      vessaScore: { score: 90, state: "instant" },
      gateway: reading("gateway", 1),
      wan: reading("wan", wan),
      activeTarget: reading("wan", wan),
      targets: [reading("a", a), reading("b", b)],
      networkInterface: { name: "eth0", description: "Ethernet", localIp: "192.168.1.100", gatewayIp: "192.168.1.1" },
    } as unknown as VessaMetrics);

    it("keeps the last record of every part that reads the same, and only those", () => {
      const last = tick(20, 30, 40);
      const next = keepUnchanged(last, tick(21, 30, 41));
      expect(next.gateway).toBe(last.gateway);
      expect(next.networkInterface).toBe(last.networkInterface);
      expect(next.vessaScore).toBe(last.vessaScore);
      expect(next.targets[0]).toBe(last.targets[0]);
      expect(next.wan).not.toBe(last.wan);
      expect(next.wan?.latencyMs).toBe(21);
      expect(next.targets).not.toBe(last.targets);
      expect(next.targets[1].latencyMs).toBe(41);
    });

    it("gives the last record itself when nothing changed, the list too when no reading did", () => {
      const last = tick(20, 30, 40);
      expect(keepUnchanged(last, tick(20, 30, 40))).toBe(last);
      const other = keepUnchanged(last, { ...tick(20, 30, 40), wan: reading("wan", null) });
      expect(other.targets).toBe(last.targets);
      expect(other.wan?.latencyMs).toBeNull();
    });

    it("takes a new reading, a lost one and a reordered list as changes", () => {
      const last = tick(20, 30, 40);
      const added = keepUnchanged(last, { ...tick(20, 30, 40), targets: [...tick(20, 30, 40).targets, reading("c", 5)] });
      expect(added.targets.map((r) => r.id)).toEqual(["a", "b", "c"]);
      expect(added.targets[0]).toBe(last.targets[0]);
      const fewer = keepUnchanged(last, { ...tick(20, 30, 40), targets: [reading("b", 40)] });
      expect(fewer.targets).toEqual([last.targets[1]]);
      const swapped = keepUnchanged(last, { ...tick(20, 30, 40), targets: [reading("b", 40), reading("a", 30)] });
      expect(swapped.targets.map((r) => r.id)).toEqual(["b", "a"]);
      expect(keepUnchanged(null, last)).toBe(last);
    });
  });
});
