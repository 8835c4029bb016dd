import { describe, expect, it } from "vitest";
import { formatMessage, pluralCategory } from "./messages";

describe("tools table messages", () => {
  it.each([
    ["plain text", {}, "en", "plain text"],
    ["It's {ip}", { ip: "10.0.0.1" }, "en", "It's 10.0.0.1"],
    ["{count} ms from {ip}", { count: 3 }, "en", "3 ms from "],
    ["{n, plural, one {# site} other {# sites}}", { n: 1 }, "en", "1 site"],
    ["{n, plural, one {# site} other {# sites}}", { n: 2 }, "en", "2 sites"],
    ["{n, plural, =0 {none} one {# site} other {# sites}}", { n: 0 }, "en", "none"],
    ["{n, plural, one {# site} other {# sites}}", { n: 0 }, "fr", "0 site"],
    ["{n, plural, one {# site} other {# sites}}", { n: 2 }, "fr", "2 sites"],
    ["{n, plural, one {# сайт} few {# сайта} many {# сайтов} other {# сайта}}", { n: 21 }, "ru", "21 сайт"],
    ["{n, plural, one {# сайт} few {# сайта} many {# сайтов} other {# сайта}}", { n: 12 }, "ru", "12 сайтов"],
    ["{n, plural, one {# сайт} few {# сайта} many {# сайтов} other {# сайта}}", { n: 23 }, "uk", "23 сайта"],
    ["{n, plural, zero {# مواقع} one {موقع واحد} two {موقعان} few {# مواقع} many {# موقعًا} other {# موقع}}", { n: 2 }, "ar", "موقعان"],
    ["{n, plural, zero {# مواقع} one {موقع واحد} two {موقعان} few {# مواقع} many {# موقعًا} other {# موقع}}", { n: 11 }, "ar", "11 موقعًا"],
    ["{kind, select, tcp {TCP} other {ICMP}}", { kind: "tcp" }, "en", "TCP"],
    ["{kind, select, tcp {TCP} other {ICMP}}", { kind: "udp" }, "en", "ICMP"],
    ["Use '{braces}' and ''quotes''", {}, "en", "Use {braces} and 'quotes'"],
    ["{broken", {}, "en", "{broken"],
  ])("%s with %j in %s reads %s", (text, values, locale, expected) => {
    expect(formatMessage(text, values, locale)).toBe(expected);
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
});
