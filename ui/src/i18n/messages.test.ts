import { describe, expect, it } from "vitest";
import { formatMessage, messageShape, pluralCategory, type MessageOptions } from "./messages";

const WORDS: Record<string, string> = { "unit.s": "s", "unit.min": "min", "unit.h": "h", "segment.wan": "internet" };
const options = (locale = "en", more: Partial<MessageOptions> = {}): MessageOptions => ({
  locale,
  isolate: false,
  words: (key) => WORDS[key],
  missing: "empty",
  ...more,
});
const format = (text: string, values: Record<string, unknown>, locale = "en", more: Partial<MessageOptions> = {}) =>
  formatMessage(text, values, options(locale, more));

const RUSSIAN_SITES = "{n, plural, one {# сайт} few {# сайта} many {# сайтов} other {# сайта}}";
const ARABIC_SITES = "{n, plural, zero {# مواقع} one {موقع واحد} two {موقعان} few {# مواقع} many {# موقعًا} other {# موقع}}";

describe("messages", () => {
  it.each([
    ["plain text", {}, "en", "plain text"],
    ["It's {ip}", { ip: "10.0.0.1" }, "en", "It's 10.0.0.1"],
    ["{n, plural, one {# site} other {# sites}}", { n: 1 }, "en", "1 site"],
    ["{n, plural, one {# site} other {# sites}}", { n: 2 }, "en", "2 sites"],
    ["{n, plural, one {# site} other {# sites}}", { n: "1" }, "en", "1 site"],
    ["{n, plural, =0 {none} one {# site} other {# sites}}", { n: 0 }, "en", "none"],
    // An exact case comes before the category, even where the rules count 0 with 1.
    ["{n, plural, =0 {# sites} one {# site} other {# sites}}", { n: 0 }, "pt", "0 sites"],
    ["{n, plural, =0 {# sites} one {# site} other {# sites}}", { n: 1 }, "pt", "1 site"],
    // The form follows the count as shown: 1.04 reads "1".
    ["{n, plural, one {# day} other {# days}}", { n: 1.04 }, "en", "1 day"],
    ["{n, plural, one {# day} other {# days}}", { n: 1.5 }, "en", "1.5 days"],
    ["{n, plural, one {# site} other {# sites}}", { n: 0 }, "fr", "0 site"],
    ["{n, plural, one {# site} other {# sites}}", { n: 2 }, "fr", "2 sites"],
    [RUSSIAN_SITES, { n: 21 }, "ru", "21 сайт"],
    [RUSSIAN_SITES, { n: 12 }, "ru", "12 сайтов"],
    [RUSSIAN_SITES, { n: 23 }, "uk", "23 сайта"],
    [RUSSIAN_SITES, { n: 1.5 }, "ru", "1.5 сайта"],
    [ARABIC_SITES, { n: 2 }, "ar", "موقعان"],
    [ARABIC_SITES, { n: 0 }, "ar", "0 مواقع"],
    [ARABIC_SITES, { n: 11 }, "ar", "11 موقعًا"],
    [ARABIC_SITES, { n: 100 }, "ar", "100 موقع"],
    ["{kind, select, tcp {TCP} other {ICMP}}", { kind: "tcp" }, "en", "TCP"],
    ["{kind, select, tcp {TCP} other {ICMP}}", { kind: "udp" }, "en", "ICMP"],
    ["{min, select, 1 {any} other {at least {min, plural, one {# report} other {# reports}}}}", { min: 1 }, "en", "any"],
    ["{min, select, 1 {any} other {at least {min, plural, one {# report} other {# reports}}}}", { min: 3 }, "en", "at least 3 reports"],
    ["Use '{braces}' and ''quotes''", {}, "en", "Use {braces} and 'quotes'"],
    ["{n, plural, one {# '#'} other {# '#'s}}", { n: 2 }, "en", "2 #s"],
    ["{broken", {}, "en", "{broken"],
  ])("%s with %j in %s reads %s", (text, values, locale, expected) => {
    expect(format(text, values, locale)).toBe(expected);
  });

  it.each([
    ["ar", 0, "zero"],
    ["ar", 2, "two"],
    ["ar", 105, "few"],
    ["ru", 1, "one"],
    ["ru", 11, "many"],
    ["fa", 5, "other"],
    ["zh", 1, "other"],
  ] as const)("the %s plural category of %d is %s", (locale, count, category) => {
    expect(pluralCategory(locale, count)).toBe(category);
  });

  it("fills a placeholder without a value as the table asks, and an empty value with a dash", () => {
    expect(format("{count} ms from {ip}", { count: 3 })).toBe("3 ms from ");
    expect(format("{count} ms from {ip}", { count: 3 }, "en", { missing: "dash" })).toBe("3 ms from \u2014");
    expect(format("at {host}, {n, plural, one {# site} other {# sites}}", {}, "en", { missing: "keep" })).toBe("at {host}, {n}");
    expect(format("at {host}", { host: "" })).toBe("at ");
    expect(format("at {host}", { host: null })).toBe("at ");
    expect(format("at {host}", { host: null }, "en", { missing: "dash" })).toBe("at \u2014");
    expect(format("at {host}", { host: "" }, "en", { missing: "dash" })).toBe("at ");
    expect(format("at {host}", { host: "" }, "en", { missing: "keep" })).toBe("at \u2014");
    expect(format("{n, plural, one {# site} other {# sites}}", { n: "many" })).toBe("\u2014 sites");
  });

  it("tells the arguments a message places, counts and chooses by", () => {
    const text = "{count, plural, one {# подсеть} few {# подсети} many {# подсетей} other {# подсети}} '{'x'}' {host} {kind, select, a {{n}} other {}}";
    expect(format(text, { count: 22, host: "h", kind: "b" }, "ru")).toBe("22 подсети {x} h ");
    expect(messageShape(text)).toEqual({ plain: ["host", "n"], plural: { count: [["one", "few", "many", "other"]] }, select: ["kind"] });
    expect(() => messageShape("{count, plural, one {#}")).toThrow();
  });
});

describe("values by their placeholder's name", () => {
  it.each([
    ["{loss_pct}", { loss_pct: 0.25 }, "0.3%"],
    ["{loss_pct}", { loss_pct: 12.6 }, "13%"],
    ["{latency_ms}", { latency_ms: 8 }, "8.0 ms"],
    ["{latency_ms}", { latency_ms: 250.4 }, "250 ms"],
    ["{cut_ms}", { cut_ms: 3400 }, "3.4 s"],
    ["{cut_ms}", { cut_ms: 2000 }, "2 s"],
    ["{ms}", { ms: Number.NaN }, "\u2014 ms"],
    ["{down_mbps}", { down_mbps: 99.96 }, "100.0 Mbps"],
    ["{down_mbps}", { down_mbps: 250.4 }, "250 Mbps"],
    ["{speed_kbps}", { speed_kbps: 950 }, "950 kbps"],
    ["{speed_kbps}", { speed_kbps: 12_500 }, "12.5 Mbps"],
    ["{total_bytes}", { total_bytes: 999 }, "999 B"],
    ["{total_bytes}", { total_bytes: 8500 }, "8.5 kB"],
    ["{total_bytes}", { total_bytes: 12_345 }, "12 kB"],
    ["{total_bytes}", { total_bytes: 1_000_000 }, "1.0 MB"],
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
    ["{total}", { total: 1234 }, "1234"],
    ["{port}", { port: 8080 }, "8080"],
    ["{segment}", { segment: "wan" }, "internet"],
    ["at {host}!", { host: "a.example" }, "at a.example!"],
    ["{host}", { host: "<b>x</b>" }, "<b>x</b>"],
  ])("%s with %j reads %j", (text, values, expected) => {
    expect(format(text, values)).toBe(expected);
  });

  it("writes numbers the same way in every language: Latin digits, a point for decimals", () => {
    for (const locale of ["de", "ru", "fa", "ar", "fr", "tr"]) {
      expect(format("{latency_ms} · {loss_pct} · {count}", { latency_ms: 8.25, loss_pct: 0.5, count: 1.5 }, locale)).toBe("8.3 ms · 0.5% · 1.5");
    }
  });

  it("sets every inserted value apart in a right-to-left text, but not the language's own segment names", () => {
    const isolated = (text: string) => `\u2068${text}\u2069`;
    expect(format("{host} {label} {latency_ms} {up_s} {segment}", { host: "h", label: "L", latency_ms: 20, up_s: 5, segment: "wan" }, "fa", { isolate: true }))
      .toBe(`${isolated("h")} ${isolated("L")} ${isolated("20 ms")} ${isolated("5 s")} internet`);
    expect(format(ARABIC_SITES, { n: 11 }, "ar", { isolate: true })).toBe(`${isolated("11")} موقعًا`);
    expect(format(ARABIC_SITES, { n: 2 }, "ar", { isolate: true })).toBe("موقعان");
  });
});
