// Every language's files hold English's keys (all of them unless the file is marked partial, and
// no others), the same placeholders in each text, plural choices with exactly the categories the
// language's plural rules have, and no text left in English.
import { describe, expect, it } from "vitest";
import { dashboardLanguageFiles, dashboardTable, dashboardText } from "./dashboard-texts";
import { en as dashboardEn } from "./dashboard/en";
import { messageShape } from "./messages";
import { toolsLanguageFiles, toolsText } from "./tools-texts";
import { en as toolsEn } from "./tools/en";
import { holdTables } from "./hold-texts";
import { en as holdEn } from "./hold/en";
import { panelTable, panelTables } from "./panel-texts";
import { LANGUAGES, type LanguageCode } from "./languages";
import { en as panelEn } from "./panel/en";
import { flatTexts } from "../test-support/table-texts";

const placeholders = (text: string) => [...new Set([...text.matchAll(/\{([a-z0-9_]+)/g)].map((m) => m[1]))].sort();

// English words a translation may show unchanged: names of tools and protocols kept as they are.
const KEPT_WORDS = new Set(["mdev", "ping", "whois", "wake", "upnp"]);

// The English words of a text that a translation still shows unchanged, apart from placeholders,
// host names and the kept words.
function untranslated(text: string, english: unknown): string[] {
  if (text !== english) return [];
  const words = text.replace(/\{[^}]*\}/g, " ").replace(/\S+\.\S+/g, " ").match(/\b[a-z]{3,}\b/gi) ?? [];
  return words.filter((word) => !KEPT_WORDS.has(word.toLowerCase()) && !/^[A-Z0-9]+$/.test(word));
}

function expectKeys(code: string, partial: boolean, own: string[], english: string[]) {
  const known = new Set(english);
  expect(own.filter((key) => !known.has(key)), `${code}: keys English lacks`).toEqual([]);
  if (!partial) expect(english.filter((key) => !own.includes(key)), `${code}: missing keys`).toEqual([]);
}

describe.each(toolsLanguageFiles().map((file) => [file.code, file] as const))("the %s tools file", (code, file) => {
  const categories = new Set<string>(new Intl.PluralRules(code).resolvedOptions().pluralCategories);

  it("has English's keys", () => {
    expectKeys(code, file.partial, Object.keys(file.texts), Object.keys(toolsEn));
  });

  it("has English's placeholders and its own plural categories in each text", () => {
    for (const [key, text] of Object.entries(file.texts)) {
      expect(text.trim(), key).not.toBe("");
      const shape = messageShape(text);
      expect(shape.names, key).toEqual(messageShape(toolsEn[key]).names);
      for (const labels of shape.plurals) {
        const used = labels.filter((label) => !label.startsWith("="));
        expect(used.filter((label) => !categories.has(label)), `${key}: categories ${code} lacks`).toEqual([]);
        expect([...categories].filter((label) => !used.includes(label)), `${key}: categories missing`).toEqual([]);
      }
    }
  });
});

// In a language written in another script, a text identical to English with English words in it
// was left untranslated; in Latin-script languages many short labels are rightly the same word.
const OTHER_SCRIPT = new Set(["fa", "ar", "zh", "ru", "ur", "hi", "uk"]);

describe.each([
  ...toolsLanguageFiles().map((file) => [`${file.code} tools`, file.code, file.texts, toolsEn as Record<string, unknown>] as const),
  ...dashboardLanguageFiles().map((file) => [`${file.code} dashboard`, file.code, file.texts, dashboardEn as unknown as Record<string, unknown>] as const),
  ...dashboardLanguageFiles().map((file) => [`${file.code} detail`, file.code, file.texts.diagTexts ?? {}, dashboardEn.diagTexts as Record<string, unknown>] as const),
  ...Object.entries(holdTables()).map(([code, table]) => [`${code} hold-test`, code, table ?? {}, holdEn as Record<string, unknown>] as const),
  ...Object.entries(panelTables()).map(([code, table]) => [`${code} panel`, code, flatTexts(table), flatTexts(panelEn)] as const),
].filter(([, code]) => OTHER_SCRIPT.has(code)))("the %s file", (_name, _code, texts, english) => {
  it("leaves no text in English beyond technical words", () => {
    const left = Object.entries(texts)
      .filter(([, text]) => typeof text === "string")
      .flatMap(([key, text]) => untranslated(text as string, english[key]).map((word) => `${key}: ${word}`));
    expect(left).toEqual([]);
  });
});

describe.each(dashboardLanguageFiles().map((file) => [file.code, file] as const))("the %s dashboard file", (code, file) => {
  const { diagTexts, ...texts } = file.texts;
  const { diagTexts: englishDiag, ...english } = dashboardEn;

  it("has English's keys with the same kinds of value", () => {
    expectKeys(code, file.partial, Object.keys(texts), Object.keys(english));
    for (const [key, value] of Object.entries(texts)) {
      const model = (english as Record<string, unknown>)[key];
      expect(typeof value, key).toBe(typeof model);
      if (typeof value === "function") expect(value.length, key).toBe((model as () => string).length);
      if (typeof value === "string") expect(value.trim(), key).not.toBe("");
    }
  });

  it("places every argument English places, and gives a text for any count", () => {
    type Parameterised = (...args: unknown[]) => string;
    for (const [key, own] of Object.entries(texts)) {
      if (typeof own !== "function") continue;
      const value = own as Parameterised;
      const model = (english as unknown as Record<string, Parameterised>)[key];
      const markers = Array.from({ length: model.length }, (_, index) => `‹${index}›`);
      const shown = model(...markers);
      for (const marker of markers) {
        if (shown.includes(marker)) expect(value(...markers), key).toContain(marker);
      }
      for (const count of [0, 1, 2, 3, 5, 11, 21, 102]) {
        const text = value(...markers.map(() => count));
        expect(text, `${key}(${count})`).not.toMatch(/undefined|NaN|^\s*$/);
      }
    }
  });

  it("has English's detail texts with the same placeholders", () => {
    expectKeys(code, file.partial, Object.keys(diagTexts ?? {}), Object.keys(englishDiag));
    for (const [key, text] of Object.entries(diagTexts ?? {})) expect(placeholders(text), key).toEqual(placeholders(englishDiag[key]));
  });
});

describe("counted words", () => {
  it.each([
    ["ar", 2, "يومين"],
    ["ar", 11, "11 يومًا"],
    ["ru", 22, "22 дня"],
    ["ru", 25, "25 дней"],
  ] as const)("in %s, %d days read %s", (code, days, phrase) => {
    const text = toolsText("tlsVerdictValid", { days }, code);
    expect(text).toContain(phrase);
    if (code === "ar" && days === 2) expect(text).not.toMatch(/\d/);
  });
});

describe("counted words of parameterised texts", () => {
  it.each([
    ["ar", 2, "قفزتان"],
    ["ar", 0, "0 قفزات"],
    ["ar", 11, "11 قفزة"],
    ["ru", 3, "3 узла"],
    ["ru", 11, "11 узлов"],
    ["ru", 21, "21 узел"],
    ["fr", 0, "0 saut"],
    ["fr", 2, "2 sauts"],
    ["de", 1, "1 Hop"],
    ["es", 1_000_000, "1000000 saltos"],
  ] as const)("in %s, %d hops read %s", (code, hops, phrase) => {
    expect(dashboardTable(code).histTrace(hops)).toBe(phrase);
  });
});

describe("a partial translation", () => {
  it("reads English for a key it lacks, and the key itself for a key nobody has", () => {
    const partial = toolsLanguageFiles().find((file) => file.partial);
    const missing = partial && Object.keys(toolsEn).find((key) => !(key in partial.texts));
    if (partial && missing) expect(toolsText(missing, {}, partial.code)).toBe(toolsText(missing, {}, "en"));
    expect(toolsText("noSuchKey", {}, "de")).toBe("noSuchKey");
    for (const file of dashboardLanguageFiles()) {
      const table = dashboardTable(file.code);
      expect(Object.keys(table.diagTexts).sort()).toEqual(Object.keys(dashboardEn.diagTexts).sort());
      expect(Object.keys(table).sort()).toEqual(Object.keys(dashboardEn).sort());
    }
  });
});

describe.each(Object.entries(holdTables()))("the %s hold-test table", (_code, table) => {
  // A missing key falls back to English; a key English lacks, or other placeholders, are faults.
  it("has only English's keys, with the same placeholders", () => {
    for (const [key, text] of Object.entries(table!)) {
      expect(Object.keys(holdEn), key).toContain(key);
      expect(placeholders(text), key).toEqual(placeholders((holdEn as Record<string, string>)[key]));
    }
  });
});

describe.each(Object.entries(panelTables()))("the %s panel table", (_code, table) => {
  it("has English's keys and groups with the same kinds of value", () => {
    const shape = (value: unknown): unknown =>
      typeof value === "function" ? `function/${value.length}`
        : Array.isArray(value) ? `array/${value.length}`
          : typeof value === "object" && value !== null ? Object.fromEntries(Object.entries(value).map(([key, inner]) => [key, shape(inner)]))
            : typeof value;
    expect(shape(table)).toEqual(shape(panelEn));
  });
});

describe("every language is complete", () => {
  it("has its own dashboard, detail, tools, panel and hold-test texts, none marked partial", () => {
    const others = LANGUAGES.map((language) => language.code).filter((code) => code !== "en").sort();
    expect(dashboardLanguageFiles().filter((file) => !file.partial).map((file) => file.code).sort()).toEqual(others);
    expect(toolsLanguageFiles().filter((file) => !file.partial).map((file) => file.code).sort()).toEqual(others);
    expect(Object.keys(panelTables()).filter((code) => code !== "en").sort()).toEqual(others);
    for (const code of others) {
      expect(Object.keys(holdTables()[code as LanguageCode]!).sort(), code).toEqual(Object.keys(holdEn).sort());
    }
  });
});

describe("counted sites in the panel", () => {
  it.each([
    ["ar", 2, "اختبار موقعين"],
    ["ar", 1, "اختبار موقع واحد"],
    ["ar", 3, "اختبار 3 مواقع"],
    ["ar", 11, "اختبار 11 موقعًا"],
    ["ar", 100, "اختبار 100 موقع"],
    ["ru", 1, "Проверить 1 сайт"],
    ["ru", 22, "Проверить 22 сайта"],
    ["ru", 25, "Проверить 25 сайтов"],
    ["ru", 111, "Проверить 111 сайтов"],
    ["uk", 3, "Перевірити 3 сайти"],
    ["uk", 12, "Перевірити 12 сайтів"],
    ["fr", 0, "Tester 0 site"],
    ["fr", 2, "Tester 2 sites"],
  ] as const)("in %s, %d sites read %s", (code, sites, phrase) => {
    expect(panelTable(code).run(sites)).toBe(phrase);
  });
});

describe("durations in detail texts", () => {
  // 7199 s rounds to 2 h with no minutes; 3725 s is 1 h 2 min; 200 s 3 min 20 s.
  it.each([
    ["de", 7199, "2 h"],
    ["de", 3725, "1 h 2 min"],
    ["ru", 3725, "1 ч 2 мин"],
    ["ru", 200, "3 мин 20 с"],
    ["zh", 45, "45 秒"],
    ["fa", 3725, "1 ساعت 2 دقیقه"],
    ["hi", 200, "3 मिनट 20 सेकंड"],
  ] as const)("in %s, %d seconds read %s", (code, seconds, written) => {
    const text = dashboardText(code).diag("finding.clock_skew.found", { skew_s: seconds });
    expect(text).toContain(written);
    if (written === "2 h") expect(text).not.toContain("2 h 0");
  });
});
