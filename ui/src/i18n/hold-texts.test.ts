import { describe, expect, it } from "vitest";
import { holdNumber, holdText } from "./hold-texts";
import { HOLD_KEYS } from "./hold/table";
import { en } from "./hold/en";

const locale = "en-u-ca-gregory-nu-latn";

describe("hold texts", () => {
  it.each([
    ["total_bytes", 1_200_000, "1.2 MB"],
    ["total_bytes", 1_000_000, "1.0 MB"],
    ["cut_bytes", 8500, "8.5 kB"],
    ["cut_bytes", 12_345, "12 kB"],
    ["cut_bytes", 999, "999 byte"],
    ["cut_ms", 3400, "3.4 sec"],
    ["cut_ms", 999, "999 ms"],
    ["cut_ms", 2000, "2 sec"],
    ["idle_s", 15, "15 sec"],
    ["speed_kbps", 12_500, "12.5 Mb/s"],
    ["speed_kbps", 9999, "9,999 kb/s"],
    ["speed_kbps", 950, "950 kb/s"],
    ["total", 1234, "1,234"],
  ])("writes %s = %d as %s", (name, value, written) => {
    expect(holdNumber(name, value, locale)).toBe(written);
  });

  it("fills placeholders, a missing value with a dash, an unknown key as itself", () => {
    expect(holdText("en", "hold.fresh_ok", { ok: 3, total: 3 })).toBe("New connections work (3 of 3).");
    expect(holdText("en", "hold.fresh_ok", { ok: 3 })).toBe("New connections work (3 of —).");
    expect(holdText("en", "hold.nothing")).toBe("hold.nothing");
    expect(holdText("de", "hold.nothing")).toBe("hold.nothing");
  });

  it("isolates numbers and texts in a right-to-left language", () => {
    // Persian unit names, each figure inside its own isolate.
    const cut = holdText("fa", "hold.cut_after_bytes.found", { cut_ms: 500, cut_bytes: 8500 });
    expect(cut).toMatch(/\u2068500 [^\u2069]+\u2069/);
    expect(cut).toMatch(/\u20688.5 [^\u2069]+\u2069/);
    expect(cut).not.toMatch(/\bms\b/);
    expect(holdText("ar", "hold.compare.no_cut", { control: "cdn.example" })).toContain("\u2066cdn.example\u2069");
  });

  it("has every key in English, and a text an outside value cannot turn into markup", () => {
    expect(Object.keys(en).sort()).toEqual([...HOLD_KEYS].sort());
    expect(holdText("en", "hold.compare.cut_by_name", { control: "<b>x</b>" })).toContain("<b>x</b>");
  });
});
