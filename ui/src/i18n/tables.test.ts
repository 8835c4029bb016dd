// Every language's files hold English's keys (all of them unless the file is marked partial, and
// no others); every text is a message that reads, with the arguments English uses; a text that
// English counts is counted in every language too; every plural choice, English's too, has exactly
// the categories its language's plural rules have; and no text is left in English.
import { describe, expect, it } from "vitest";
import { dashboardLanguageFiles, dashboardTable, dashboardText, formatText } from "./dashboard-texts";
import { setCurrentLanguage } from "./current-language";
import { en as dashboardEn } from "./dashboard/en";
import { formatMessage, messageShape } from "./messages";
import { messageOptions } from "./dashboard-texts";
import { toolsLanguageFiles, toolsText } from "./tools-texts";
import { en as toolsEn } from "./tools/en";
import { holdTables, holdText } from "./hold-texts";
import { en as holdEn } from "./hold/en";
import { siblingTable, siblingTables } from "./sibling-texts";
import { LANGUAGES, type LanguageCode } from "./languages";
import { en as siblingEn } from "./sibling/en";
import { flatTexts } from "../test-support/table-texts";

const ISOLATES = /[\u2066-\u2069]/g;
const bare = (text: string) => text.replace(ISOLATES, "");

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

type Texts = Record<string, unknown>;

// Every table of every language, as written in its files, beside English's.
const TABLES: { table: string; code: LanguageCode; partial: boolean; texts: Texts; english: Texts }[] = [
  ...toolsLanguageFiles().map((file) => ({ table: "tools", code: file.code, partial: file.partial, texts: file.texts, english: toolsEn })),
  ...dashboardLanguageFiles().map((file) => {
    const { diagTexts: _detail, ...texts } = file.texts;
    const { diagTexts: _englishDetail, ...english } = dashboardEn;
    return { table: "dashboard", code: file.code, partial: file.partial, texts, english };
  }),
  ...dashboardLanguageFiles().map((file) => ({ table: "detail", code: file.code, partial: file.partial, texts: file.texts.diagTexts ?? {}, english: dashboardEn.diagTexts })),
  ...Object.entries(holdTables()).filter(([code]) => code !== "en")
    .map(([code, table]) => ({ table: "hold-test", code: code as LanguageCode, partial: false, texts: table ?? {}, english: holdEn })),
  ...Object.entries(siblingTables()).filter(([code]) => code !== "en")
    .map(([code, table]) => ({ table: "sibling", code: code as LanguageCode, partial: false, texts: flatTexts(table), english: flatTexts(siblingEn) })),
];

const ENGLISH: { table: string; texts: Texts }[] = [
  { table: "tools", texts: toolsEn },
  { table: "dashboard", texts: (({ diagTexts: _detail, ...texts }) => texts)(dashboardEn) },
  { table: "detail", texts: dashboardEn.diagTexts },
  { table: "hold-test", texts: holdEn },
  { table: "sibling", texts: flatTexts(siblingEn) },
];

function categoriesOf(code: string): Set<string> {
  return new Set(new Intl.PluralRules(code).resolvedOptions().pluralCategories);
}

// Each plural choice of a message whose cases are not exactly the language's categories (cases
// for an exact count, "=N", come on top).
function wrongCategories(code: string, text: string): string[] {
  const categories = categoriesOf(code);
  const faults: string[] = [];
  for (const [name, choices] of Object.entries(messageShape(text).plural)) {
    for (const labels of choices) {
      const used = labels.filter((label) => !label.startsWith("="));
      const extra = used.filter((label) => !categories.has(label));
      const missing = [...categories].filter((label) => !used.includes(label));
      if (extra.length || missing.length) faults.push(`${name}: extra ${extra.join(",") || "-"}, missing ${missing.join(",") || "-"}`);
    }
  }
  return faults;
}

// The arguments a message uses. A unit word may choose its form by the count the engine gives it
// as {n}, where English writes a symbol.
const argumentsOf = (text: string, key = "") => {
  const shape = messageShape(text);
  const names = [...new Set([...shape.plain, ...Object.keys(shape.plural), ...shape.select])];
  return names.filter((name) => !(key.startsWith("unit.") && name === "n")).sort();
};

// The words English writes after a count somewhere ("site", "sites", "byte", "test", ...): the
// word after "#" in a plural case.
const COUNTED_WORDS = new Set(
  ENGLISH.flatMap(({ texts }) => Object.values(texts))
    .filter((text): text is string => typeof text === "string" && text.includes(", plural,"))
    .flatMap((text) => [...text.matchAll(/# ([a-z]+)\b/g)].map((match) => match[1])),
);

describe.each(ENGLISH.map((entry) => [entry.table, entry] as const))("the English %s table", (_name, { texts }) => {
  it("has messages that read, each plural choice with English's categories", () => {
    for (const [key, text] of Object.entries(texts)) {
      if (typeof text !== "string") continue;
      expect(() => messageShape(text), key).not.toThrow();
      expect(wrongCategories("en", text), key).toEqual([]);
    }
  });

  it("counts with a plural choice every word it counts elsewhere", () => {
    const bare = Object.entries(texts).flatMap(([key, text]) =>
      typeof text !== "string" ? [] : [...text.matchAll(/\{([a-z0-9_]+)\} ([a-z]+)\b/g)]
        .filter((match) => COUNTED_WORDS.has(match[2]))
        .map((match) => `${key}: ${match[0]}`));
    expect(bare).toEqual([]);
  });
});

describe.each(TABLES.map((entry) => [`${entry.code} ${entry.table}`, entry] as const))("the %s file", (_name, { code, partial, texts, english }) => {
  it("has English's keys", () => {
    expectKeys(code, partial, Object.keys(texts), Object.keys(english));
  });

  it("places English's arguments, counts where English counts, with the language's own plural categories", () => {
    for (const [key, text] of Object.entries(texts)) {
      const model = english[key];
      expect(typeof text, key).toBe(typeof model);
      if (typeof text !== "string" || typeof model !== "string") continue;
      expect(text.trim(), key).not.toBe("");
      expect(() => messageShape(text), key).not.toThrow();
      expect(argumentsOf(text, key), key).toEqual(argumentsOf(model, key));
      const own = messageShape(text);
      const englishShape = messageShape(model);
      // The language may count by another of the numbers (the one its noun follows).
      if (Object.keys(englishShape.plural).length > 0) expect(Object.keys(own.plural), `${key}: counts nothing English counts`).not.toEqual([]);
      expect(englishShape.select.filter((name) => !own.select.includes(name)), `${key}: choices English has`).toEqual([]);
      expect(wrongCategories(code, text), key).toEqual([]);
    }
  });
});

// In a language written in another script, a text identical to English with English words in it
// was left untranslated; in Latin-script languages many short labels are rightly the same word.
const OTHER_SCRIPT = new Set(["fa", "ar", "zh", "ru", "ur", "hi", "uk"]);

describe.each(TABLES.filter((entry) => OTHER_SCRIPT.has(entry.code)).map((entry) => [`${entry.code} ${entry.table}`, entry] as const))(
  "the %s file",
  (_name, { texts, english }) => {
    it("leaves no text in English beyond technical words", () => {
      const left = Object.entries(texts)
        .filter(([, text]) => typeof text === "string")
        .flatMap(([key, text]) => untranslated(text as string, english[key]).map((word) => `${key}: ${word}`));
      expect(left).toEqual([]);
    });
  },
);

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

describe("every language is complete", () => {
  it("has its own dashboard, detail, tools, sibling and hold-test texts, none marked partial", () => {
    const others = LANGUAGES.map((language) => language.code).filter((code) => code !== "en").sort();
    expect(dashboardLanguageFiles().filter((file) => !file.partial).map((file) => file.code).sort()).toEqual(others);
    expect(toolsLanguageFiles().filter((file) => !file.partial).map((file) => file.code).sort()).toEqual(others);
    expect(Object.keys(siblingTables()).filter((code) => code !== "en").sort()).toEqual(others);
    for (const code of others) {
      expect(Object.keys(holdTables()[code as LanguageCode]!).sort(), code).toEqual(Object.keys(holdEn).sort());
    }
  });
});

// Counted texts as a reader sees them, across the four tables.
describe("counted words", () => {
  const dashboard = (code: LanguageCode, key: keyof typeof dashboardEn, values: Record<string, unknown>) =>
    bare(dashboardText(code).format(dashboardTable(code)[key] as string, values));
  const sibling = (code: LanguageCode, pick: (table: typeof siblingEn) => string, values: Record<string, unknown>) => {
    setCurrentLanguage(code);
    try {
      return bare(formatText(pick(siblingTable(code)), values));
    } finally {
      setCurrentLanguage("en");
    }
  };
  const detail = (code: LanguageCode, key: string, values: Record<string, unknown>) => bare(dashboardText(code).diag(key, values));
  const tools = (code: LanguageCode, key: string, values: Record<string, unknown>) => bare(toolsText(key, values, code));

  it.each([
    // English reads the singular for one.
    ["Your internet works, with 1 thing worth a look", () => detail("en", "verdict.minor", { count: 1 })],
    ["Your internet works, with 3 things worth a look", () => detail("en", "verdict.minor", { count: 3 })],
    ["1 subnet in all", () => tools("en", "subnetSplitTotal", { count: 1 })],
    ["The certificate is valid. It expires in 1 day.", () => tools("en", "tlsVerdictValid", { days: 1 })],
    ["1 byte", () => tools("en", "mtuBytes", { mtu: 1 })],
    ["1 port mapping is open on the router (listed below). Make sure you know what it is for.", () => tools("en", "lanNoteMappings", { count: 1 })],
    ["1 recorded event", () => dashboard("en", "recordedEvents", { count: 1 })],
    ["Test 1 site", () => sibling("en", (table) => table.run, { sites: 1 })],
    ["blocked 0 of 1 report", () => sibling("en", (table) => table.explorer.blockedOf, { blocked: 0, reports: 1 })],
    // Russian and Ukrainian: one, few and many forms.
    ["1492 байта", () => detail("ru", "finding.mtu_low.found", { mtu_bytes: 1492 })],
    ["1280 байт", () => detail("ru", "finding.mtu_low.found", { mtu_bytes: 1280 })],
    ["1492 байти", () => detail("uk", "finding.mtu_reduced.found", { mtu_bytes: 1492 })],
    ["1500 байтів", () => detail("uk", "finding.mtu_reduced.found", { mtu_bytes: 1500 })],
    ["2 байта", () => tools("ru", "mtuBytes", { mtu: 2 })],
    ["22 дня", () => tools("ru", "tlsVerdictValid", { days: 22 })],
    ["25 дней", () => tools("ru", "tlsVerdictValid", { days: 25 })],
    ["3 узла", () => dashboard("ru", "histTrace", { count: 3 })],
    ["11 узлов", () => dashboard("ru", "histTrace", { count: 11 })],
    ["21 узел", () => dashboard("ru", "histTrace", { count: 21 })],
    ["Проверить 22 сайта", () => sibling("ru", (table) => table.run, { sites: 22 })],
    ["Проверить 111 сайтов", () => sibling("ru", (table) => table.run, { sites: 111 })],
    ["Перевірити 3 сайти", () => sibling("uk", (table) => table.run, { sites: 3 })],
    ["Перевірити 12 сайтів", () => sibling("uk", (table) => table.run, { sites: 12 })],
    // Exactly one may keep the words said of one thing; 21 shares its form (below) yet means many.
    ["На роутере открыт 1 проброс порта (список ниже). Убедитесь, что знаете, для чего он.", () => tools("ru", "lanNoteMappings", { count: 1 })],
    ["На роутері відкрито 1 прокидання порту (список нижче). Переконайтеся, що знаєте, для чого воно.", () => tools("uk", "lanNoteMappings", { count: 1 })],
    ["1 известное имя разрешилось в адрес, который не может быть настоящим", () => detail("ru", "finding.dns_poisoned.found", { names: 1 })],
    ["1 відоме ім’я розв’язалося в адресу, яка не може бути справжньою", () => detail("uk", "finding.dns_poisoned.found", { names: 1 })],
    ["Интернет работает, но стоит взглянуть на 1 замечание", () => detail("ru", "verdict.minor", { count: 1 })],
    ["Інтернет працює, але варто глянути на 5 зауважень", () => detail("uk", "verdict.minor", { count: 5 })],
    // Arabic: "one" and "two" are phrases without the number; the adjective agrees with one.
    ["يومين", () => tools("ar", "tlsVerdictValid", { days: 2 })],
    ["11 يومًا", () => tools("ar", "tlsVerdictValid", { days: 11 })],
    ["تعيين منفذ واحد مفتوح (مدرج أدناه)", () => tools("ar", "lanNoteMappings", { count: 1 })],
    ["قفزتان", () => dashboard("ar", "histTrace", { count: 2 })],
    ["مفتوح: 1 من 3 منافذ", () => dashboard("ar", "histPorts", { open: "1", total: "3" })],
    ["0 قفزات", () => dashboard("ar", "histTrace", { count: 0 })],
    ["اختبار موقعين", () => sibling("ar", (table) => table.run, { sites: 2 })],
    ["اختبار 11 موقعًا", () => sibling("ar", (table) => table.run, { sites: 11 })],
    ["اختبار 100 موقع", () => sibling("ar", (table) => table.run, { sites: 100 })],
    // French counts 0 with the singular; German and Spanish by one; Urdu hours by one.
    ["0 saut", () => dashboard("fr", "histTrace", { count: 0 })],
    ["2 sauts", () => dashboard("fr", "histTrace", { count: 2 })],
    ["1 Hop", () => dashboard("de", "histTrace", { count: 1 })],
    ["1000000 de saltos", () => dashboard("es", "histTrace", { count: 1_000_000 })],
    ["1 accesible · 2 bloqueados · 0 otros", () => sibling("es", (table) => table.counts, { open: 1, blocked: 2, other: 0 })],
    ["1 acessível · 1 bloqueado · 3 outros", () => sibling("pt", (table) => table.counts, { open: 1, blocked: 1, other: 3 })],
    ["1 گھنٹہ", () => tools("ur", "lrHour", { n: 1 })],
    ["6 گھنٹے", () => tools("ur", "lrHour", { n: 6 })],
  ] as const)("%#: %s", (expected, read) => {
    expect(read()).toContain(expected);
  });

  it("in Arabic, two of a thing is a phrase without a digit", () => {
    expect(tools("ar", "tlsVerdictValid", { days: 2 })).not.toMatch(/\d/);
    expect(dashboard("ar", "histRecords", { count: 2 })).not.toMatch(/\d/);
  });

  // "Only 1 of 6 ... opened": the verb and the quantifier follow the count they are said of, which
  // is not always the one the noun follows.
  it.each([
    ["El reloj se desvía alrededor de 1 minuto.", () => tools("es", "dyNtpVerdictOff", { minutes: 1 })],
    ["El reloj se desvía unos 3 minutos.", () => tools("es", "dyNtpVerdictOff", { minutes: 3 })],
    ["El reloj se desvía alrededor de 1 segundo.", () => tools("es", "ntpVerdictDrift", { s: 1 })],
    ["pero solo se abrió 1 de 6 conexiones seguras (HTTPS) a internet y cargó 1 de 5 sitios de prueba.",
      () => detail("es", "finding.web_blocked.found", { connect_ok: 1, connect_total: 6, sites_ok: 1, sites_total: 5 })],
    ["pero solo se abrieron 2 de 6 conexiones seguras (HTTPS) a internet y cargaron 0 de 5 sitios de prueba.",
      () => detail("es", "finding.web_blocked.found", { connect_ok: 2, connect_total: 6, sites_ok: 0, sites_total: 5 })],
    ["No se pudo abrir 1 de 5 sitios de prueba internacionales,", () => detail("es", "finding.sites_unreachable.found", { failed: 1, total: 5 })],
    ["No se pudieron abrir 2 de 5 sitios de prueba internacionales,", () => detail("es", "finding.sites_unreachable.found", { failed: 2, total: 5 })],
    ["Es accesible 1 de 5 sitios de prueba.", () => sibling("es", (table) => table.testSitesOpen, { reached: 1, total: 5 })],
    ["Escaneado 1 de 5 puertos", () => tools("es", "psProgress", { done: 1, total: 5 })],
    ["Se puede comprobar como máximo 1 puerto a la vez.", () => detail("es", "err.too_many_ports", { max: 1 })],
    ["mais seule 1 connexion sécurisée (HTTPS) sur 6 vers Internet s’est ouverte et 2 sites de test sur 5 se sont chargés.",
      () => detail("fr", "finding.web_blocked.found", { connect_ok: 1, connect_total: 6, sites_ok: 2, sites_total: 5 })],
    ["mais aucune connexion sécurisée (HTTPS) sur 6 vers Internet ne s’est ouverte et aucun site de test sur 5 ne s’est chargé.",
      () => detail("fr", "finding.web_blocked.found", { connect_ok: 0, connect_total: 6, sites_ok: 0, sites_total: 5 })],
    ["Aucun site de test sur 5 n’a pu être joint.", () => detail("fr", "finding.reach_ok.found", { reached: 0, total: 5 })],
    ["1 site de test sur 5 a pu être joint.", () => detail("fr", "finding.reach_ok.found", { reached: 1, total: 5 })],
    ["Aucun site de test sur 5 ne s’ouvre.", () => sibling("fr", (table) => table.testSitesOpen, { reached: 0, total: 5 })],
    ["1 von 5 Testseiten öffnet sich.", () => sibling("de", (table) => table.testSitesOpen, { reached: 1, total: 5 })],
    ["2 von 5 Testseiten öffnen sich.", () => sibling("de", (table) => table.testSitesOpen, { reached: 2, total: 5 })],
    ["1 von 5 Testseiten war erreichbar.", () => detail("de", "finding.reach_ok.found", { reached: 1, total: 5 })],
    ["Testar 0 sites", () => sibling("pt", (table) => table.run, { sites: 0 })],
    ["0 acessíveis · 1 bloqueado · 2 outros", () => sibling("pt", (table) => table.counts, { open: 0, blocked: 1, other: 2 })],
    ["1 de 5 sites de teste está acessível.", () => sibling("pt", (table) => table.testSitesOpen, { reached: 1, total: 5 })],
    ["mas só 0 de 6 conexões seguras (HTTPS) com a internet abriram",
      () => detail("pt", "finding.web_blocked.found", { connect_ok: 0, connect_total: 6, sites_ok: 0, sites_total: 5 })],
    ["5 में से 0 पोर्ट स्कैन हुए", () => tools("hi", "psProgress", { done: 0, total: 5 })],
    ["5 में से 1 पोर्ट स्कैन हुआ", () => tools("hi", "psProgress", { done: 1, total: 5 })],
    ["0 दर्ज घटनाएँ", () => dashboard("hi", "recordedEvents", { count: 0 })],
    ["إلا إذا غطّاه تقريران على الأقل", () => sibling("ar", (table) => table.explorer.note, { min_reports: 2 })],
    ["1 از 5 سایت آزمایشی باز می‌شود.", () => sibling("fa", (table) => table.testSitesOpen, { reached: 1, total: 5 })],
  ] as const)("%#: %s", (expected, read) => {
    expect(read()).toContain(expected);
  });
});

// Russian and Ukrainian write 21, 31, 101 … with the form of 1, yet the count means many, so every
// word that refers back to the counted things must read right for many too; Arabic has a form of
// its own for 2, the dual. Each counted message of these languages, read with every argument at
// that count, holds the words a native speaker writes there. A counted message without a rendering
// here fails, so a new one comes with its own.
describe("counted words at the counts a form shares or sets apart", () => {
  const RENDERINGS: Record<"ru" | "uk" | "ar", { count: number; texts: Record<string, string> }> = {
    ru: {
      count: 21,
      texts: {
        "tools subnetSplitTruncated": "Всего 21 подсеть; показаны первые 21.",
        "tools subnetSplitTotal": "Всего 21 подсеть",
        "tools mtuBytes": "21 байт",
        "tools mtuProbeLine": "21 байт: 21",
        "tools dnsStats": "21 байт · 21 ms",
        "tools tlsVerdictValid": "Истекает через 21 день.",
        "tools tlsVerdictSoon": "но истекает через 21 день.",
        "tools ntpVerdictDrift": "Часы расходятся примерно на 21 секунду.",
        "tools dyNtpVerdictOff": "Часы расходятся примерно на 21 минуту.",
        "tools psProgress": "Просканировано 21 из 21 порта",
        "tools psRate": "Темп: не больше 21 соединения одновременно и 21 нового в секунду.",
        "tools lanNoteMappings": "На роутере открыт 21 проброс портов (список ниже). Убедитесь, что знаете назначение каждого.",
        "dashboard recordedEvents": "21 записанное событие",
        "dashboard pings5": "21 пинг",
        "dashboard histTrace": "21 узел",
        "dashboard histPorts": "открыто 21 из 21 порта",
        "dashboard histRecords": "21 запись",
        "detail finding.dns_failing.found": "Ваш DNS не смог найти 21 из 21 тестового имени, хотя сам интернет доступен.",
        "detail finding.dns_poisoned.found": "21 известное имя разрешилось в адреса, которые не могут быть настоящими (частные адреса или адреса страниц блокировки).",
        "detail finding.mtu_reduced.found": "Самый большой проходящий пакет — 21 байт (обычно 1500).",
        "detail finding.mtu_low.found": "Самый большой проходящий пакет — всего 21 байт (обычно 1500).",
        "detail finding.sites_unreachable.found": "Не удалось открыть 21 из 21 зарубежного тестового сайта, хотя интернет работает.",
        "detail finding.tls_intercepted.found": "21 тестовый сайт показал сертификат неизвестного издателя вместо своего.",
        "detail finding.reach_ok.found": "Доступно 21 из 21 тестового сайта.",
        "detail finding.mtu_vpn.found": "Проходят пакеты до 21 байта; сам туннель VPN настроен на 21 байт.",
        "detail finding.proxy_tls_inspection.found": "Через прокси 21 тестовый сайт показал сертификат издателя, который не является публичным.",
        "detail finding.web_blocked.found": "но открылось лишь 21 из 21 защищённого (HTTPS) соединения с интернетом и загрузилось 21 из 21 тестового сайта.",
        "detail finding.mtu_black_hole.found": "Проходят только пакеты до 21 байта, а более крупные исчезают",
        "detail verdict.minor": "Интернет работает, но стоит взглянуть на 21 замечание",
        "detail err.too_many_ports": "За раз можно проверить не больше 21 порта.",
        "detail err.too_many_addresses": "За раз можно пинговать не больше 21 адреса.",
        "sibling run": "Проверить 21 сайт",
        "sibling testSitesOpen": "Открываются тестовые сайты: 21 из 21.",
        "sibling sitesCount": "21 сайт",
        "sibling imported": "Добавлен 21 новый сайт",
        "sibling explorer.summary": "21 отчёт · 21 сеть · 21 сайт",
        "sibling explorer.blockedOf": "заблокирован в 21 из 21 отчёта",
        "sibling explorer.note": "Сайт появляется для сети, только если о нём есть не меньше 21 отчёта.",
        "sibling explorer.empty": "Результаты появятся здесь, когда хотя бы 21 человек проверит один и тот же сайт в одной и той же сети.",
      },
    },
    uk: {
      count: 21,
      texts: {
        "tools subnetSplitTruncated": "Усього 21 підмережа; показано перші 21.",
        "tools subnetSplitTotal": "Усього 21 підмережа",
        "tools mtuBytes": "21 байт",
        "tools mtuProbeLine": "21 байт: 21",
        "tools dnsStats": "21 байт · 21 ms",
        "tools tlsVerdictValid": "Спливає через 21 день.",
        "tools tlsVerdictSoon": "але спливає через 21 день.",
        "tools ntpVerdictDrift": "Годинник розходиться приблизно на 21 секунду.",
        "tools dyNtpVerdictOff": "Годинник розходиться приблизно на 21 хвилину.",
        "tools psProgress": "Проскановано 21 з 21 порту",
        "tools psRate": "Темп: не більше 21 з’єднання одночасно і 21 нового за секунду.",
        "tools lanNoteMappings": "На роутері відкрито 21 прокидання портів (список нижче). Переконайтеся, що знаєте призначення кожного.",
        "dashboard recordedEvents": "21 записана подія",
        "dashboard pings5": "21 пінг",
        "dashboard histTrace": "21 вузол",
        "dashboard histPorts": "відкрито 21 з 21 порту",
        "dashboard histRecords": "21 запис",
        "detail finding.dns_failing.found": "Ваш DNS не зміг знайти 21 з 21 тестового імені, хоча сам інтернет доступний.",
        "detail finding.dns_poisoned.found": "21 відоме ім’я розв’язалося в адреси, які не можуть бути справжніми (приватні адреси або адреси сторінок блокування).",
        "detail finding.mtu_reduced.found": "Найбільший пакет, що проходить, — 21 байт (зазвичай 1500).",
        "detail finding.mtu_low.found": "Найбільший пакет, що проходить, — лише 21 байт (зазвичай 1500).",
        "detail finding.sites_unreachable.found": "Не вдалося відкрити 21 з 21 закордонного тестового сайту, хоча інтернет працює.",
        "detail finding.tls_intercepted.found": "21 тестовий сайт показав сертифікат невідомого видавця замість свого.",
        "detail finding.reach_ok.found": "Доступно 21 з 21 тестового сайту.",
        "detail finding.mtu_vpn.found": "Проходять пакети до 21 байта; сам тунель VPN налаштовано на 21 байт.",
        "detail finding.proxy_tls_inspection.found": "Через проксі 21 тестовий сайт показав сертифікат видавця, який не є публічним.",
        "detail finding.web_blocked.found": "але відкрилося лише 21 з 21 захищеного (HTTPS) з’єднання з інтернетом і завантажилося 21 з 21 тестового сайту.",
        "detail finding.mtu_black_hole.found": "Проходять лише пакети до 21 байта, а більші зникають",
        "detail verdict.minor": "Інтернет працює, але варто глянути на 21 зауваження",
        "detail err.too_many_ports": "За раз можна перевірити не більше ніж 21 порт.",
        "detail err.too_many_addresses": "За раз можна пінгувати не більше ніж 21 адресу.",
        "sibling run": "Перевірити 21 сайт",
        "sibling testSitesOpen": "Відкриваються тестові сайти: 21 з 21.",
        "sibling sitesCount": "21 сайт",
        "sibling imported": "Додано 21 новий сайт",
        "sibling explorer.summary": "21 звіт · 21 мережа · 21 сайт",
        "sibling explorer.blockedOf": "заблоковано в 21 з 21 звіту",
        "sibling explorer.note": "Сайт з’являється для мережі, лише якщо про нього є щонайменше 21 звіт.",
        "sibling explorer.empty": "Результати з’являться тут, коли щонайменше 21 людина перевірить той самий сайт у тій самій мережі.",
      },
    },
    ar: {
      count: 2,
      texts: {
        "tools subnetSplitTruncated": "شبكتان فرعيتان في المجموع؛ تُعرض أول 2 منها.",
        "tools subnetSplitTotal": "شبكتان فرعيتان في المجموع",
        "tools mtuBytes": "بايتان",
        "tools mtuProbeLine": "بايتان: 2",
        "tools dnsStats": "بايتان · 2 ms",
        "tools tlsVerdictValid": "تنتهي صلاحيتها بعد يومين.",
        "tools tlsVerdictSoon": "لكنها تنتهي بعد يومين.",
        "tools ntpVerdictDrift": "الساعة منحرفة بنحو ثانيتين.",
        "tools dyNtpVerdictOff": "الساعة منحرفة بنحو دقيقتين.",
        "tools psProgress": "فُحص 2 من منفذين",
        "tools psRate": "الوتيرة: اتصالان في آنٍ واحد على الأكثر، واتصالان جديدان في الثانية.",
        "tools lanNoteMappings": "يوجد على الموجّه تعيينان مفتوحان للمنافذ (مدرجان أدناه). تأكد أنك تعرف الغرض من كل منهما.",
        "dashboard recordedEvents": "حدثان مسجّلان",
        "dashboard pings5": "مرتا بينغ",
        "dashboard histTrace": "قفزتان",
        "dashboard histPorts": "مفتوح: 2 من منفذين",
        "dashboard histRecords": "سجلان",
        "detail finding.dns_failing.found": "تعذّر على DNS لديك حلّ 2 من اسمَي اختبار، مع أن الإنترنت نفسه قابل للوصول.",
        "detail finding.dns_poisoned.found": "حُلّ اسمان معروفان إلى عناوين لا يمكن أن تكون الحقيقية",
        "detail finding.mtu_reduced.found": "أكبر حزمة تمر حجمها بايتان (الحجم العادي 1500).",
        "detail finding.mtu_low.found": "أكبر حزمة تمر حجمها بايتان فقط (الحجم العادي 1500).",
        "detail finding.sites_unreachable.found": "تعذّر فتح 2 من موقعَي اختبار دوليين مع أن الإنترنت يعمل.",
        "detail finding.tls_intercepted.found": "أظهر موقعا اختبار شهادةً من جهة إصدار مجهولة بدلًا من شهادتيهما.",
        "detail finding.reach_ok.found": "أمكن الوصول إلى 2 من موقعَي اختبار.",
        "detail finding.mtu_vpn.found": "تمر حزم حتى بايتين؛ ونفق VPN نفسه مضبوط على بايتين.",
        "detail finding.proxy_tls_inspection.found": "عبر الوكيل، أظهر موقعا اختبار شهادة من جهة إصدار ليست عامة.",
        "detail finding.web_blocked.found": "لكن لم يُفتح إلا 2 من اتصالين آمنين (HTTPS) بالإنترنت ولم يُحمَّل إلا 2 من موقعَي اختبار.",
        "detail finding.mtu_black_hole.found": "لا تمر إلا الحزم حتى بايتين،",
        "detail verdict.minor": "الإنترنت يعمل، مع أمرين يستحقان النظر",
        "detail err.too_many_ports": "يمكن فحص منفذين على الأكثر في المرة الواحدة.",
        "detail err.too_many_addresses": "يمكن إرسال البينغ إلى عنوانين على الأكثر في المرة الواحدة.",
        "sibling run": "اختبار موقعين",
        "sibling testSitesOpen": "تُفتح 2 من موقعَي اختبار.",
        "sibling sitesCount": "موقعان",
        "sibling imported": "أُضيف موقعان جديدان",
        "sibling explorer.summary": "تقريران · شبكتان · موقعان",
        "sibling explorer.blockedOf": "محجوب في 2 من تقريرين",
        "sibling explorer.note": "لا يظهر موقع لشبكة إلا إذا غطّاه تقريران على الأقل.",
        "sibling explorer.empty": "تظهر النتائج هنا حين يختبر شخصان على الأقل الموقع نفسه على الشبكة نفسها.",
      },
    },
  };

  describe.each(Object.entries(RENDERINGS).map(([code, entry]) => [code as LanguageCode, entry] as const))("in %s", (code, { count, texts }) => {
    const counted = new Map<string, string>(TABLES.filter((entry) => entry.code === code).flatMap(({ table, texts: own }) =>
      Object.entries(own).flatMap(([key, text]) => (typeof text === "string" && /, *plural *,/.test(text) ? [[`${table} ${key}`, text] as const] : []))));
    // The message with each of its arguments at the count: a number where it is counted or chosen
    // by, else its text, as the views place a figure they formatted themselves.
    const at = (text: string, value: number) => {
      const shape = messageShape(text);
      const chosenBy = new Set([...Object.keys(shape.plural), ...shape.select]);
      const values = Object.fromEntries(argumentsOf(text).map((name) => [name, chosenBy.has(name) ? value : String(value)]));
      return bare(formatMessage(text, values, messageOptions(code, "dash")));
    };

    it(`has a rendering at ${count} for every counted message`, () => {
      expect([...counted.keys()].filter((key) => !(key in texts))).toEqual([]);
    });

    it.each(Object.entries(texts))(`%s at ${count} reads %s`, (key, expected) => {
      const text = counted.get(key);
      expect(text, `${key} is no counted message`).toBeDefined();
      expect(at(text!, count)).toContain(expected);
    });

    // 31 and 101 take the form 21 takes; a case for the exact count 21 would read right there alone.
    if (count === 21) it("reads 31 and 101 as it reads 21", () => {
      const faults = [...counted].flatMap(([key, text]) => [31, 101].flatMap((other) => {
        const expected = at(text, 21).replace(/\b21\b/g, String(other));
        return at(text, other) === expected ? [] : [`${key} at ${other}: ${at(text, other)}`];
      }));
      expect(faults).toEqual([]);
    });
  });
});

// Every counted message of every table, English's too, read with each count at 0, 1, 2, 5 and 21
// and with the counts apart (one of them 1, the others 5): each reads in full, with no placeholder
// or case left as written. And 0 counts like any number above one, except in French, whose rules
// count it with 1.
describe("every counted message at every count", () => {
  const COUNTS = [0, 1, 2, 5, 21];
  const SAMPLES = [...ENGLISH.map((entry) => ({ ...entry, code: "en" as LanguageCode })), ...TABLES];
  const read = (code: LanguageCode, text: string, values: Record<string, unknown>) =>
    formatMessage(text, values, { ...messageOptions(code, "dash"), isolate: false });
  const each = (names: string[], count: number) => Object.fromEntries(names.map((name) => [name, count]));

  describe.each([...new Set(SAMPLES.map((entry) => entry.code))].map((code) => [code] as const))("in %s", (code) => {
    const counted = SAMPLES.filter((entry) => entry.code === code).flatMap(({ table, texts }) =>
      Object.entries(texts).flatMap(([key, text]) =>
        typeof text === "string" && /, *plural *,/.test(text) ? [{ key: `${table} ${key}`, text }] : []));
    // The arguments of a message, or none when it does not read (the first check names it).
    const namesOf = (text: string) => {
      try {
        return argumentsOf(text);
      } catch {
        return [];
      }
    };

    it("reads every counted message in full at any count", () => {
      expect(counted.length).toBeGreaterThan(30);
      const faults: string[] = [];
      for (const { key, text } of counted) {
        const names = namesOf(text);
        const samples = [
          ...COUNTS.map((count) => each(names, count)),
          ...names.map((name) => ({ ...each(names, 5), [name]: 1 })),
        ];
        for (const values of samples) {
          const written = read(code, text, values);
          if (written.trim() === "" || /[{}#]/.test(written)) faults.push(`${key} with ${JSON.stringify(values)}: ${written}`);
        }
      }
      expect(faults).toEqual([]);
    });

    if (code !== "fr") it("counts 0 like any number above one", () => {
      const faults = counted.filter(({ text }) => !/, *select *,/.test(text)).flatMap(({ key, text }) => {
        const names = namesOf(text);
        const zero = read(code, text, each(names, 0));
        const seven = read(code, text, each(names, 7)).replace(/\b7\b/g, "0");
        return zero === seven ? [] : [`${key}: ${zero} | ${seven}`];
      });
      expect(faults).toEqual([]);
    });
  });
});

// Terms each glossary settles, held in every table of the language: a text matching the pattern
// uses the word the glossary replaced (keys listed beside it use the pattern in another sense).
describe("settled terms", () => {
  const textsOf = (code: LanguageCode) =>
    TABLES.filter((entry) => entry.code === code).flatMap((entry) =>
      Object.entries(entry.texts).filter((item): item is [string, string] => typeof item[1] === "string"));

  it.each([
    ["id", /pertanyaan/i, []],
    ["id", /\bjeda/i, ["hold.meaning_idle", "step.pause_transfers"]],
    ["ar", /أسئلة/, []],
    ["fa", /(فهرست|فهرست‌های|سایت‌های) داخلی (برنامه|کدام)|فهرست داخلی:/, []],
    ["de", /\b(du|dich|dir|dein(e|en|em|er|es)?)\b/i, []],
    ["de", /reaktionsfreudig/, []],
    // A site that opens is "accesible"/"acessível"; the verb stays for what a person, a proxy or a
    // connection opens.
    ["es", /\babren?\b/i, ["finding.proxy_tls_inspection.found", "verdict.web_stalled", "cause.large_packets_lost",
      "step.open_login_page", "step.open_kestrelin", "ui.ask_ai_choose", "historyBusy"]],
    ["pt", /\babrem?\b/i, ["finding.vpn_dns_leak.found", "finding.proxy_tls_inspection.found", "verdict.web_stalled",
      "cause.large_packets_lost", "about.points.2", "historyBusy"]],
    // Spanish speaks to the user as "tú": no "usted" and none of its imperatives.
    ["es", /\b(usted(es)?|abra|active|desactive|compruebe|reinicie|pruebe|escriba|cambie|asegúrese|conéctese|espere|intente|vuelva|pulse|haga|permita|instale|actualice|revise|seleccione|acepte|visite|desconecte|apague|encienda)\b/i, []],
    // Urdu "device" is feminine, and a threshold is a limit ("حد"), not "as long as".
    ["ur", /(والے|دوسرے|کے|سارے|ایسے) ڈیوائس/, []],
    ["ur", /(جب تک|جب سے)$/, []],
    ["zh", /完整的互联网/, []],
    ["ru", / - /, ["dyNtpSignNote", "wolErrMac"]],
    ["uk", / - /, ["dyNtpSignNote", "wolErrMac"]],
    ["zh", / - /, ["wolErrMac"]],
  ] as const)("%s has no %s", (code, pattern, allowed) => {
    const found = textsOf(code).filter(([key, text]) => pattern.test(text) && !(allowed as readonly string[]).includes(key)).map(([key]) => key);
    expect(found).toEqual([]);
  });

  it("a site that opens has a status word in Spanish and Portuguese, not the verb", () => {
    expect(siblingTable("es").verdict.ok).toBe("accesible");
    expect(siblingTable("pt").verdict.ok).toBe("acessível");
  });
});

describe("one way to fill placeholders in every table", () => {
  it("writes the same value the same way in the detail, tools, hold-test and sibling texts", () => {
    const options = messageOptions("de", "dash");
    const figure = (text: string) => formatMessage(text, { cut_ms: 8.25, total: 1.5 }, options);
    expect(figure("{cut_ms} {total}")).toBe("8.3 ms 1.5");
    expect(holdText("de", "hold.cut_after_bytes.found", { cut_ms: 8.25, cut_bytes: 999 })).toContain("8.3 ms");
    expect(dashboardText("de").diag("finding.dns_slow.found", { system_ms: 8.25 })).toContain("8.3 ms");
  });

  it("isolates values in right-to-left languages in every table", () => {
    expect(toolsText("psProgress", { done: 3, total: 10 }, "fa")).toContain("\u20683\u2069");
    expect(holdText("ar", "hold.fresh_ok", { ok: 3, total: 4 })).toContain("\u20684\u2069");
    expect(dashboardText("ur").diag("err.cannot_resolve", { host: "a.example" })).toContain("\u2068a.example\u2069");
    expect(dashboardText("fa").format(dashboardTable("fa").histPorts, { open: "1", total: "3" })).toContain("\u20681\u2069");
    expect(toolsText("psProgress", { done: 3, total: 10 }, "de")).not.toMatch(ISOLATES);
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
    const text = bare(dashboardText(code).diag("finding.clock_skew.found", { skew_s: seconds }));
    expect(text).toContain(written);
    if (written === "2 h") expect(text).not.toContain("2 h 0");
  });
});
