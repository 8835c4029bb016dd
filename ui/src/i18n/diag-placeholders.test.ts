import { describe, expect, it } from "vitest";
import { fillDiagText } from "./diag-placeholders";

const units: Record<string, string> = { "unit.s": "s", "unit.min": "min", "unit.h": "h", "segment.wan": "internet" };
const fill = (text: string, values: Record<string, unknown>, isolate = false) =>
  fillDiagText(text, values, { lookup: (key) => units[key], isolate });

describe("detail text placeholders", () => {
  it.each([
    ["{loss_pct}", { loss_pct: 0.25 }, "0.3%"],
    ["{loss_pct}", { loss_pct: 12.6 }, "13%"],
    ["{latency_ms}", { latency_ms: 8 }, "8.0 ms"],
    ["{ms}", { ms: Number.NaN }, "\u2014 ms"],
    ["{down_mbps}", { down_mbps: 99.96 }, "100.0 Mbps"],
    ["{down_mbps}", { down_mbps: 250.4 }, "250 Mbps"],
    ["{freq_mhz}", { freq_mhz: 2412.4 }, "2412 MHz"],
    ["{signal_dbm}", { signal_dbm: -61.5 }, "-61 dBm"],
    ["{uptime_s}", { uptime_s: 7199 }, "2 h"],
    ["{uptime_s}", { uptime_s: 3725 }, "1 h 2 min"],
    ["{uptime_s}", { uptime_s: 7500 }, "2 h 5 min"],
    ["{uptime_s}", { uptime_s: 200 }, "3 min 20 s"],
    ["{uptime_s}", { uptime_s: 180 }, "3 min"],
    ["{uptime_s}", { uptime_s: 45 }, "45 s"],
    ["{max}", { max: 32 }, "32"],
    ["{count}", { count: 2.25 }, "2.3"],
    ["{count}", { count: 3 }, "3"],
    ["{mtu_bytes}", { mtu_bytes: 1280 }, "1280"],
    ["{segment}", { segment: "wan" }, "internet"],
    ["{host}", { host: "" }, "\u2014"],
    ["{host}", { host: null }, "\u2014"],
    ["{host}", {}, "{host}"],
    ["at {host}!", { host: "a.example" }, "at a.example!"],
  ])("%s with %j reads %j", (text, values, expected) => {
    expect(fill(text, values)).toBe(expected);
  });

  it("wraps values in isolates for right-to-left languages, but not durations", () => {
    expect(fill("{host} {label} {latency_ms} {up_s}", { host: "h", label: "L", latency_ms: 20, up_s: 5 }, true)).toBe(
      "\u2066h\u2069 \u2068L\u2069 \u206620 ms\u2069 5 s",
    );
  });
});
