import { describe, expect, it } from "vitest";
import { holdText } from "./hold-texts";
import { HOLD_KEYS } from "./hold/table";
import { en } from "./hold/en";

describe("hold texts", () => {
  it("fills placeholders by their names, a missing value with a dash, an unknown key as itself", () => {
    expect(holdText("en", "hold.fresh_ok", { ok: 3, total: 3 })).toBe("New connections work (3 of 3).");
    expect(holdText("en", "hold.fresh_ok", { ok: 3 })).toBe("New connections work (3 of —).");
    expect(holdText("en", "hold.cut_after_time.found", { cut_ms: 3400, cut_bytes: 12_345 }))
      .toBe("The connection worked for 3.4 s (12 kB), then went silent, whatever was still loading.");
    expect(holdText("de", "hold.throttled.found", { speed_kbps: 12_500 })).toContain("12.5 Mbps");
    expect(holdText("en", "hold.nothing")).toBe("hold.nothing");
    expect(holdText("de", "hold.nothing")).toBe("hold.nothing");
  });

  it("isolates numbers and texts in a right-to-left language", () => {
    const cut = holdText("fa", "hold.cut_after_bytes.found", { cut_ms: 500, cut_bytes: 8500 });
    expect(cut).toContain("\u2068500 ms\u2069");
    expect(cut).toContain("\u20688.5 kB\u2069");
    expect(holdText("ar", "hold.compare.no_cut", { control: "cdn.example" })).toContain("\u2068cdn.example\u2069");
    expect(holdText("ur", "hold.idle_killed.found", { idle_s: 15 })).toContain("\u206815 سیکنڈ\u2069");
  });

  it("has every key in English, and a text an outside value cannot turn into markup", () => {
    expect(Object.keys(en).sort()).toEqual([...HOLD_KEYS].sort());
    expect(holdText("en", "hold.compare.cut_by_name", { control: "<b>x</b>" })).toContain("<b>x</b>");
  });
});
