import { describe, expect, it } from "vitest";
import type { Incident } from "../../bridge/types";
import { dashboardText } from "../../i18n/dashboard-texts";
import { incidentDetail, incidentKind, incidentTarget } from "./incident-texts";

const texts = dashboardText("en");
const incident = (over: Partial<Incident>): Incident => ({
  timestampMs: 0, targetId: "quad9", targetLabel: "Quad9", kind: "packetLoss", detail: { kind: "timeout" }, ...over,
});

describe("incident rows", () => {
  it.each([
    [{ kind: "timeout" }, "A probe got no reply (packet lost)"],
    [{ kind: "lossSpike", value: 37.5 }, "Packet loss spiked to 38%"],
    [{ kind: "latencySpike", value: 8.25 }, "Latency spiked to 8.3 ms"],
    [{ kind: "jitterSpike", value: 41.6 }, "Jitter spiked to 42 ms"],
  ])("detail %j reads %s", (detail, text) => {
    expect(incidentDetail(incident({ detail }), texts)).toBe(text);
  });

  it("isolates filled values in right-to-left languages", () => {
    const written = incidentDetail(incident({ detail: { kind: "lossSpike", value: 37.5 } }), dashboardText("fa"));
    expect(written).toContain("\u206838%\u2069");
    expect(written).not.toContain("Packet loss");
  });

  it.each([
    ["packetLoss", "Packet Loss", "bad"],
    ["highLatency", "High Latency", "warn"],
    ["highJitter", "High Jitter", "warn"],
  ])("kind %s reads %s in the %s tone", (kind, word, tone) => {
    expect(incidentKind(kind, texts)).toEqual({ word, tone });
  });

  it.each([
    ["gateway", "My box", "Router"],
    ["wan", "1.1.1.1", "Internet (WAN)"],
    ["nas", "<b>NAS</b>", "<b>NAS</b>"],
  ])("target %s labelled %s shows %s", (targetId, targetLabel, shown) => {
    expect(incidentTarget(incident({ targetId, targetLabel }), texts)).toBe(shown);
  });
});
