import { afterEach, describe, expect, it, vi } from "vitest";
import {
  fileStamp, formatBytes, formatClock, formatDate, formatDateTime, formatLatency, formatMbps,
  formatOneDecimal, formatTime, formatTimestamp, pageLocale,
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
