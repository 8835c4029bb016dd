import { afterEach, describe, expect, it, vi } from "vitest";
import {
  fileStamp, formatBitRate, formatByteCount, formatBytes, formatClock, formatCompactMs, formatDate, formatDateTime,
  formatDuration, formatFigure, formatFineMs, formatLatency, formatMbps, formatOneDecimal, formatPercent, formatProbeMs,
  formatTime, formatTimestamp, formatWholeMs, formatWholeMsFigure, pageLocale, type PercentRule,
} from "./format";

afterEach(() => vi.unstubAllEnvs());

describe("number formats", () => {
  it.each([
    [formatLatency, 12.4, "12"],
    [formatLatency, 12.5, "13"],
    [formatLatency, null, "\u2014"],
    [formatLatency, undefined, "\u2014"],
    [formatLatency, Number.NaN, "\u2014"],
    [formatOneDecimal, 0, "0.0"],
    [formatOneDecimal, 2.25, "2.3"],
    [formatOneDecimal, 41.64, "41.6"],
    [formatMbps, 99.96, "100.0"],
    [formatMbps, 100, "100"],
    [formatMbps, 5.04, "5.0"],
    [formatMbps, 940.6, "941"],
  ] as const)("%o of %s reads %s", (format, value, expected) => {
    expect((format as (value: number | null | undefined) => string)(value as number)).toBe(expected);
  });

  it.each([
    [0, "0 KB"],
    [999_999, "1000 KB"],
    [1_000_000, "1 MB"],
    [25_000_000, "25 MB"],
    [999_999_999, "1000 MB"],
    [1_500_000_000, "1.5 GB"],
  ])("formatBytes of %d reads %s", (bytes, expected) => {
    expect(formatBytes(bytes)).toBe(expected);
  });
});

describe("percentages", () => {
  // The same loss figure under each rule: every view writes it by one of these.
  it.each([
    [0, "whole", "0"], [0, "trimmed", "0"], [0, "fine", "0.00"], [0, "one", "0.0"],
    [25, "whole", "25"], [25, "trimmed", "25"], [25, "fine", "25.0"], [25, "one", "25.0"],
    [33.3333, "whole", "33"], [33.3333, "trimmed", "33.3"], [33.3333, "fine", "33.3"], [33.3333, "one", "33.3"],
    [0.42, "whole", "0"], [0.42, "trimmed", "0.4"], [0.42, "fine", "0.42"], [0.42, "one", "0.4"],
    [9.996, "fine", "10.00"], [12.345, "one", "12.3"], [99.5, "whole", "100"], [100, "trimmed", "100"],
  ] as const)("%d by the rule %s reads %s", (pct, rule, expected) => {
    expect(formatPercent(pct, rule as PercentRule)).toBe(expected);
  });

  it("writes a missing figure as the caller's mark", () => {
    expect(formatPercent(null)).toBe("\u2014");
    expect(formatPercent(Number.NaN, "whole", "-")).toBe("-");
    expect(formatPercent(undefined, "one", "")).toBe("");
  });
});

describe("times", () => {
  it.each([
    [formatDuration, 1.94, "1.9 ms"],
    [formatDuration, 9.96, "10.0 ms"],
    [formatDuration, 10, "10 ms"],
    [formatDuration, 9_999.6, "10000 ms"],
    [formatDuration, 10_000, "10.0 s"],
    [formatCompactMs, 1.4, "1ms"],
    [formatCompactMs, 80.4, "80ms"],
    [formatCompactMs, null, "\u2014"],
    [formatProbeMs, 12.345, "12.35"],
    [formatProbeMs, 123.456, "123.5"],
    [formatFineMs, 99.94, "99.9"],
    [formatFineMs, 100.4, "100"],
    [formatFigure, 9.96, "10.0"],
    [formatFigure, 10.4, "10"],
    [formatFigure, null, "-"],
    // A trace hop's whole milliseconds: what is known, never a decimal.
    [formatWholeMs, 0, "<1 ms"],
    [formatWholeMs, 0.26, "<1 ms"],
    [formatWholeMs, 1, "1 ms"],
    [formatWholeMs, 1.9, "1 ms"],
    [formatWholeMs, 12, "12 ms"],
    [formatWholeMs, null, "\u2014"],
    [formatWholeMsFigure, 0, "<1"],
    [formatWholeMsFigure, 23, "23"],
  ] as const)("%o of %s reads %s", (format, value, expected) => {
    expect((format as (value: number | null) => string)(value)).toBe(expected);
  });
});

describe("rates and sizes", () => {
  it.each([
    [formatBitRate, 999, "1.0 kbit/s"],
    [formatBitRate, 1_500, "1.5 kbit/s"],
    [formatBitRate, 54_000_000, "54 Mbit/s"],
    [formatBitRate, 2_500_000_000, "2.5 Gbit/s"],
    [formatByteCount, 999, "999 B"],
    [formatByteCount, 1_000, "1.0 kB"],
    [formatByteCount, 123_456_789, "123 MB"],
    [formatByteCount, 4.2e15, "4.2 PB"],
    [formatByteCount, 5e18, "5000 PB"],
  ] as const)("%o of %d reads %s", (format, value, expected) => {
    expect(format(value)).toBe(expected);
  });
});

// A moment whose local rendering the tests control through the process' time zone.
const instant = Date.UTC(2026, 11, 12, 5, 9, 15);

describe("dates and times", () => {
  it.each([
    ["UTC", "2026-12-12 05:09:15 +00:00", "05:09:15"],
    ["Asia/Tehran", "2026-12-12 08:39:15 +03:30", "08:39:15"],
    ["America/St_Johns", "2026-12-12 01:39:15 -03:30", "01:39:15"],
  ])("in %s the timestamp reads %s", (zone, timestamp, clock) => {
    vi.stubEnv("TZ", zone);
    expect(formatTimestamp(instant)).toBe(timestamp);
    expect(formatClock(instant)).toBe(clock);
  });

  it("the file-name stamp is UTC whatever the local zone", () => {
    vi.stubEnv("TZ", "Asia/Tehran");
    expect(fileStamp(instant)).toBe("2026-12-12-05-09-15");
  });

  it.each([
    ["en", "Dec 12, 05:09:15 AM"],
    ["de", "12. Dez., 05:09:15"],
    ["fa", null],
    ["ar", null],
    ["hi", null],
  ])("in %s times use Latin digits with two-digit fields", (code, dateTime) => {
    vi.stubEnv("TZ", "UTC");
    const shown = [formatTime(instant, pageLocale(code)), formatDateTime(instant, pageLocale(code))];
    if (dateTime !== null) expect(shown[1]).toBe(dateTime);
    for (const text of shown) {
      expect(text).toContain("05:09:15");
      expect(text).not.toMatch(/[\u0660-\u0669\u06f0-\u06f9\u0966-\u096f]/);
    }
  });

  it.each([
    [instant, "Dec 12, 2026"],
    ["2026-03-04", "Mar 4, 2026"],
    ["not a date", "not a date"],
    ["sometime in 1999", "sometime in 1999"],
    ["2001-02-03T04:05:06Z", "Feb 3, 2001"],
    ["2001-02-03T04:05:06.789+00:00", "Feb 3, 2001"],
  ])("formatDate of %s reads %s", (value, expected) => {
    vi.stubEnv("TZ", "UTC");
    expect(formatDate(value, pageLocale("en"))).toBe(expected);
  });
});
