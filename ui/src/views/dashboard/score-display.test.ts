import { describe, expect, it } from "vitest";
import { dashboardText } from "../../i18n/dashboard-texts";
import {
  changeLimits, cleanLimits, criteriaSummary, dotTripMs, effectiveLimits, historyStats, reasonText, STANDARD,
  targetLabel,
} from "./score-display";

const en = dashboardText("en");

describe("score criteria", () => {
  it.each([
    [{ pingGoodMs: 200, pingBadMs: 180, jitterGoodMs: 33, lossGoodPct: 0.3 }, [200, 210, 35, 0.5]],
    [{ pingGoodMs: Number.NaN, pingBadMs: "x", jitterGoodMs: null, lossGoodPct: undefined }, [150, 300, 30, 2]],
    [{ pingGoodMs: 10, pingBadMs: 5000, jitterGoodMs: 151, lossGoodPct: 10.2 }, [20, 1500, 150, 10]],
    [{ pingGoodMs: 500, pingBadMs: 50, jitterGoodMs: 5, lossGoodPct: 0.74 }, [500, 510, 5, 0.5]],
    [{ pingGoodMs: 500, pingBadMs: 1495, jitterGoodMs: 7.5, lossGoodPct: 0.76 }, [500, 1500, 10, 1]],
    [null, [150, 300, 30, 2]],
  ])("custom limits %j are cleaned to %j", (custom, expected) => {
    const cleaned = cleanLimits(custom as never);
    expect([cleaned.pingGoodMs, cleaned.pingBadMs, cleaned.jitterGoodMs, cleaned.lossGoodPct]).toEqual(expected);
  });

  it.each([
    ["standard", [150, 300, 30, 2]],
    ["slow", [300, 600, 60, 5]],
    ["custom", [200, 400, 20, 1]],
    ["turbo", [150, 300, 30, 2]],
  ])("mode %s puts %j in force", (mode, expected) => {
    const limits = effectiveLimits({ mode, custom: { pingGoodMs: 200, pingBadMs: 400, jitterGoodMs: 20, lossGoodPct: 1 } });
    expect(Object.values(limits)).toEqual(expected);
  });

  it("dragging good to 500 pushes bad to 510", () => {
    expect(changeLimits({ ...STANDARD }, { pingGoodMs: 500 })).toMatchObject({ pingGoodMs: 500, pingBadMs: 510 });
  });

  it("the summary writes numbers plainly", () => {
    expect(criteriaSummary({ mode: "custom", custom: { pingGoodMs: 150, pingBadMs: 300, jitterGoodMs: 30, lossGoodPct: 0.5 } }, en)).toBe(
      "Ping good up to 150 ms, bad from 300 ms · jitter good up to 30 ms · loss good up to 0.5 %",
    );
    expect(criteriaSummary(undefined, en)).toContain("loss good up to 2 %");
  });
});

describe("score reasons", () => {
  it.each([
    [{ kind: "loss", value: 12.345 }, "12.3 % of pings lost"],
    [{ kind: "jitter", value: 41.6 }, "jitter 42 ms"],
    [{ kind: "latency", value: 180.2 }, "ping 180 ms"],
    [{ kind: "low", value: 49.5 }, "score 50"],
    [{ kind: "mystery", value: 1 }, null],
    [null, null],
  ])("%j reads %s", (reason, expected) => {
    expect(reasonText(reason, en)).toBe(expected);
  });
});

describe("readings", () => {
  it.each([
    [null, 3000],
    [1, 385.38],
    [1000, 3000],
    [5000, 3000],
    [0, 385.38],
    [250, 1650],
  ])("a dot over a hop of %s ms travels %d ms", (latency, ms) => {
    expect(dotTripMs(latency)).toBeCloseTo(ms, 1);
  });

  it("history figures skip lost probes", () => {
    expect(historyStats([{ latencyMs: 10 }, { latencyMs: null }, { latencyMs: 30 }, { latencyMs: 20 }])).toEqual({ avg: 20, best: 10, worst: 30 });
    expect(historyStats([{ latencyMs: null }])).toEqual({ avg: null, best: null, worst: null });
  });

  it.each([
    ["wan", "Public WAN (1.1.1.1)"],
    ["quad9", "Quad9"],
    ["gone", "gone"],
  ])("target %s is labelled %s", (id, label) => {
    expect(targetLabel(id, [{ id: "quad9", label: "Quad9", group: "Public DNS" }], en.table)).toBe(label);
  });
});
