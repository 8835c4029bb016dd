import { describe, expect, it } from "vitest";
import { chartBars, exchangeLog, explanationLines, holdErrorLine, holdTone } from "./hold-report";
import type { HoldReport } from "../../../bridge/types";

describe("hold outcome", () => {
  it.each([
    [
      "a cut after time with a later reset and fresh connections",
      { code: "cut_after_time", msBeforeCut: 3400, bytesBeforeCut: 8500, resetLater: true, resetAfterMs: 2600, controls: 3, controlsOk: 3, totalBytes: 8500 },
      [
        "The connection worked for 3.4 s (8.5 kB), then went silent, whatever was still loading.",
        "The network cut it 3 s later.",
        "New connections work (3 of 3).",
        "This is a site that \"opens but hangs\": the page starts, then stops loading. A VPN usually helps.",
      ],
    ],
    [
      "a held connection",
      { code: "hold_ok", totalBytes: 1_200_000, resetLater: false, controls: 2, controlsOk: 2 },
      ["1.2 MB arrived on one connection, and it still answered after 5 and 15 seconds without traffic."],
    ],
    [
      "an idle cut without fresh connections or reset time",
      { code: "idle_killed", idleS: 15, resetLater: true, controls: 0, controlsOk: 0, totalBytes: 1 },
      [
        "Everything loaded, but after 15 s without traffic the connection no longer answered.",
        "Apps that keep a connection open (chat, calls, games) drop out after a pause.",
      ],
    ],
    [
      "an outcome without a code, read as a site that failed",
      { code: null, resetLater: false, totalBytes: 0, controls: 3, controlsOk: 0 },
      ["New connections to it failed too, so this test can't say more than the result above."],
    ],
  ])("%s", (_, result, lines) => {
    expect(explanationLines("en", result as never)).toEqual(lines);
  });

  it("gives each code its tone and each error its line", () => {
    expect(["hold_ok", "throttled", "site_failed", "site_refused", "cut_after_bytes", "idle_killed"].map((code) => holdTone(code as never)))
      .toEqual(["good", "warn", "muted", "muted", "bad", "bad"]);
    expect(holdErrorLine("en", "cooldown")).toMatch(/^This site was tested longer/);
    expect(holdErrorLine("en", "no_address")).toBe("The site's address could not be found.");
    expect(holdErrorLine("en", "tls_failed")).toBe("The test could not run.");
  });
});

const report: HoldReport = {
  site: "a.example",
  path: "/big",
  address: "10.0.0.5",
  ms: 30_000,
  connections: [
    { index: 0, ok: true, tcpMs: 3, tlsMs: 9, openedMs: 12 },
    { index: 1, ok: false, tcpMs: 4, tlsMs: 0, openedMs: 900, error: "reset" },
  ],
  exchanges: [
    { conn: 0, phase: "burst", sent: true, sentMs: 12, firstByteMs: 40, lastByteMs: 2000, doneMs: 2512, bytes: 9000, status: 200, end: "reset" },
    { conn: 0, phase: "idle", idleS: 5, sent: false, sentMs: 0, doneMs: 7512, bytes: 0, end: "timeout", error: "no answer" },
    { conn: 1, phase: "control", sent: true, sentMs: 900, doneMs: 9000, bytes: 0, end: "failed" },
  ],
  timeline: [[0, 0], [100, 4000], [200, 1000]],
};

describe("hold chart and log", () => {
  it("scales the bars to the span of the held connection, at least a second", () => {
    const bars = chartBars(report)!;
    // Span: 7512 - 12 = 7500 ms (longer than the timeline), so 300 / 7500 per ms.
    expect(bars.map((bar) => bar.x)).toEqual([0, 4, 8]);
    expect(bars[0].width).toBe(4);
    expect(bars.map((bar) => bar.height)).toEqual([1.5, 34, 17]);
    const short = chartBars({ ...report, exchanges: [], timeline: [[0, 10]] })!;
    expect(short[0].width).toBeCloseTo(30);
  });

  it("draws no chart without the held connection or a timeline", () => {
    expect(chartBars({ ...report, timeline: [] })).toBeNull();
    expect(chartBars({ ...report, connections: [report.connections![1]] })).toBeNull();
  });

  it("writes the log line by line", () => {
    expect(exchangeLog(report)).toEqual([
      "a.example/big  10.0.0.5  30000 ms",
      "conn 0: ok tcp 3 ms, tls 9 ms, open at 12 ms",
      "conn 1: FAIL reset tcp 4 ms, tls 0 ms, open at 900 ms",
      "#0 burst: sent 12 first 40 last 2000 done 2512 ms, 9000 B, 200 reset",
      "#0 idle after 5 s: sent - done 7512 ms, 0 B, - timeout (no answer)",
      "#1 control: sent 900 done 9000 ms, 0 B, - failed",
    ]);
  });
});
