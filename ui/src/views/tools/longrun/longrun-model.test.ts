import { describe, expect, it } from "vitest";
import {
  bucketIndex, buildSummary, findOutages, longrunCsv, longrunReport, lrDuration, lrLoss, lrNumber, outageThreshold,
  providerText, scaleTop, seriesStats, type Series,
} from "./longrun-model";

const series = (key: string, samples: [number, number | null][], name = key): Series => ({
  key, name, times: samples.map(([t]) => t), latencies: samples.map(([, latency]) => latency),
});
// Samples every `step` ms from 0, `null` for a lost probe.
const every = (step: number, latencies: (number | null)[]): [number, number | null][] => latencies.map((latency, i) => [i * step, latency]);

describe("long-run statistics", () => {
  it.each([
    [[10, 20, 30, 40], { avgMs: 25, p95Ms: 40, jitterMs: 10, minMs: 10, maxMs: 40, lossPct: 0 }],
    [[2, 4, 6], { avgMs: 4, jitterMs: 2 }],
    [[10, null, 30, 34], { sent: 4, lost: 1, lossPct: 25, jitterMs: 4 }],
    [[null, null], { avgMs: null, p95Ms: null, jitterMs: null, lossPct: 100 }],
    [[], { sent: 0, lossPct: 0, avgMs: null }],
  ])("of %j", (latencies, expected) => {
    expect(seriesStats(series("internet", every(1_000, latencies)), 1_000)).toMatchObject(expected);
  });

  it("p95 is the nearest rank", () => {
    const latencies = Array.from({ length: 20 }, (_, i) => i + 1);
    expect(seriesStats(series("x", every(1_000, latencies)), 1_000).p95Ms).toBe(19);
  });
});

describe("outages", () => {
  it.each([
    [1_000, 3],
    [5_000, 2],
    [30_000, 2],
  ])("at an interval of %d ms need %d lost probes in a row", (interval, count) => expect(outageThreshold(interval)).toBe(count));

  it.each<[string, number, [number, number | null][], { start: number; end: number; lost: number; ongoing: boolean }[]]>([
    ["two lost at 1 s are none", 1_000, every(1_000, [5, null, null, 5]), []],
    ["three lost at 1 s end at the next answer", 1_000, every(1_000, [5, null, null, null, 5]), [{ start: 1_000, end: 4_000, lost: 3, ongoing: false }]],
    ["a gap in recording ends it at the last lost probe", 5_000, [[0, null], [5_000, null], [60_000, 7]], [{ start: 0, end: 5_000, lost: 2, ongoing: false }]],
    ["lost probes at the end are ongoing", 1_000, every(1_000, [5, null, null, null]), [{ start: 1_000, end: 3_000, lost: 3, ongoing: true }]],
    ["a gap splits lost runs", 1_000, [[0, null], [1_000, null], [10_000, null], [11_000, null], [12_000, null]],
      [{ start: 10_000, end: 12_000, lost: 3, ongoing: true }]],
  ])("%s", (_name, interval, samples, expected) => {
    expect(findOutages(series("internet", samples), interval)).toEqual(expected.map((outage) => ({ key: "internet", ...outage })));
  });

  it("go into the summary as counts and the longest", () => {
    const a = series("internet", every(1_000, [5, null, null, null, 5, null, null, null, null, null, 5]));
    const b = series("router", every(1_000, [1, 1, null, 1]));
    const summary = buildSummary([a, b], [{ key: "internet", label: "Internet" }, { key: "router", label: "Router" }], 1_000);
    expect(summary).toMatchObject({ outages: 2, longestOutageMs: 5_000, worstLossPct: (8 * 100) / 11 });
    expect(summary.targets.map((row) => [row.key, row.outages, row.lost])).toEqual([["internet", 2, 8], ["router", 0, 1]]);
  });
});

describe("long-run formats", () => {
  it.each([
    [null, "-"],
    [9.94, "9.9"],
    [25, "25"],
  ])("number %j reads %s", (value, text) => expect(lrNumber(value)).toBe(text));
  it.each([
    [0.5, "0.50"],
    [9.999, "10.00"],
    [12.34, "12.3"],
  ])("loss %d reads %s", (pct, text) => expect(lrLoss(pct)).toBe(text));
  it.each([
    [0, "0 s"],
    [59_400, "59 s"],
    [60_000, "1 min 00 s"],
    [3_599_000, "59 min 59 s"],
    [3_600_000, "1 h 00 min"],
    [7_500_000, "2 h 05 min"],
  ])("duration %d ms reads %s", (ms, text) => expect(lrDuration(ms)).toBe(text));
  it.each([
    [0, 50],
    [18, 50],
    [45, 50],
    [46, 100],
    [95, 200],
    [1_700, 2_000],
    [9_000, 2_000],
  ])("a largest average of %d gives a scale of %d", (largest, top) => expect(scaleTop(largest)).toBe(top));
  it.each([
    [0, 0],
    [999, 337],
    [1_000, 337],
    [-5, 0],
    [500, 169],
  ])("a sample at %d of 0..1000 falls in bucket %d", (t, index) => expect(bucketIndex(t, 0, 1_000)).toBe(index));
  it.each([
    [{ isp: "Example Net", asn: "AS64500 Example Net GmbH" }, "Example Net, AS64500"],
    [{ isp: "Example Net", asn: "AS64500 OTHER" }, "Example Net, AS64500 OTHER"],
    [{ asn: "AS64500" }, "AS64500"],
    [{}, ""],
  ])("the provider line of %j", (meta, text) => expect(providerText(meta)).toBe(text));
});

describe("long-run exports", () => {
  it("the CSV is ordered by time, names a host by its label and quotes what needs it", () => {
    const csv = longrunCsv(
      [series("internet", [[1_000, 12.345], [3_000, null]]), series("host", [[1_000, 7], [2_000, 8]], "a,b")],
      [{ key: "internet", label: "Internet" }, { key: "host", label: "a,b", host: "a,b" }],
    );
    expect(csv.split("\n")).toEqual([
      "timestamp,target,latency_ms,lost",
      "1970-01-01T00:00:01.000Z,internet,12.35,0",
      '1970-01-01T00:00:01.000Z,"a,b",7.00,0',
      '1970-01-01T00:00:02.000Z,"a,b",8.00,0',
      "1970-01-01T00:00:03.000Z,internet,,1",
    ]);
  });

  it("a host label that a spreadsheet would run as a formula is written as text", () => {
    const csv = longrunCsv([series("host", [[1_000, 7]], "=cmd")], [{ key: "host", label: "=cmd", host: "=cmd" }]);
    expect(csv.split("\n")[1]).toBe("1970-01-01T00:00:01.000Z,'=cmd,7.00,0");
  });

  it("the report lists each target with its outages, a full stamp for an end on another day", () => {
    const midnight = new Date(2026, 11, 14, 0, 0, 0).getTime();
    const samples: [number, number | null][] = [[midnight - 4_000, 10], [midnight - 2_000, null], [midnight - 1_000, null], [midnight, null], [midnight + 3_000, 11]];
    const sameDay: [number, number | null][] = [[midnight + 60_000, 9], [midnight + 61_000, null], [midnight + 62_000, null], [midnight + 63_000, null]];
    const report = longrunReport({
      start: midnight - 4_000, end: midnight + 63_000, intervalMs: 1_000,
      meta: { appVersion: "0.9.98", networkType: "Ethernet", publicIp: "203.0.113.7", isp: "Example Net", asn: "AS64500 Example Net" },
      series: [series("internet", samples, "Internet"), series("router", sameDay, "Router"), series("host", [], "example.net")],
    }).split("\n");
    expect(report[0]).toBe("Connection quality report");
    expect(report[1]).toBe("Measured by Vessa by Tavrin 0.9.98 on a Linux computer.");
    expect(report).toContain("Provider (ISP): Example Net, AS64500");
    expect(report).toContain("One probe every 1 s to each target; a probe with no answer within a few seconds counts as lost.");
    const internetOutage = report.find((line) => line.startsWith("    - ") && line.includes("23:59:58"))!;
    expect(internetOutage).toMatch(/to 2026-12-14 00:00:03 [+-]\d\d:\d\d, 5 s$/);
    const routerOutage = report.find((line) => line.startsWith("    - ") && line.includes("00:01:01"))!;
    expect(routerOutage).toMatch(/ to 00:01:03, 2 s \(still down\)$/);
    expect(report).toContain("  Not measured on this connection.");
    expect(report.at(-1)).toContain("Times are in the computer's local time.");
  });
});
