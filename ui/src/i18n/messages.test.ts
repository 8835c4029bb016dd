import { describe, expect, it } from "vitest";
import { formatMessage, messageShape, pluralCategory, pluralForm } from "./messages";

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

  // Arabic: "one" and "two" are whole phrases; zero takes the "few" word after the number.
  const arabicHops = { zero: "{n} قفزات", one: "قفزة واحدة", two: "قفزتان", few: "{n} قفزات", many: "{n} قفزة", other: "{n} قفزة" };
  const russianHops = { one: "{n} узел", few: "{n} узла", many: "{n} узлов", other: "{n} узла" };
  it.each([
    ["ar", 0, arabicHops, "0 قفزات"],
    ["ar", 1, arabicHops, "قفزة واحدة"],
    ["ar", 2, arabicHops, "قفزتان"],
    ["ar", 7, arabicHops, "7 قفزات"],
    ["ar", 11, arabicHops, "11 قفزة"],
    ["ar", 100, arabicHops, "100 قفزة"],
    ["ru", 21, russianHops, "21 узел"],
    ["ru", 3, russianHops, "3 узла"],
    ["ru", 12, russianHops, "12 узлов"],
    ["ru", 1.5, russianHops, "1.5 узла"],
    ["uk", 14, { one: "{n} вузол", few: "{n} вузли", many: "{n} вузлів", other: "{n} вузла" }, "14 вузлів"],
  ] as const)("in %s, %d reads %s", (locale, count, forms, expected) => {
    expect(pluralForm(locale, count, forms).replace("{n}", String(count))).toBe(expected);
  });

  it("a plural message in a translation picks the language's category and keeps quoted braces", () => {
    const text = "{count, plural, one {# подсеть} few {# подсети} many {# подсетей} other {# подсети}} '{'x'}'";
    expect(formatMessage(text, { count: 22 }, "ru")).toBe("22 подсети {x}");
    expect(formatMessage(text, { count: 25 }, "ru")).toBe("25 подсетей {x}");
    expect(messageShape(text)).toEqual({ names: ["count"], plurals: [["one", "few", "many", "other"]] });
    expect(() => messageShape("{count, plural, one {#}")).toThrow();
  });
});
