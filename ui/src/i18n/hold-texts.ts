// The hold-test table: the language's text, else English, else the key, with its placeholders
// filled. Numbers are written with the locale's short unit names, chosen by the placeholder's
// name ending; in a right-to-left language inserted values are isolated so they read in order.
import { DASH, pageLocale } from "../format/format";
import { isRightToLeft, type LanguageCode } from "./languages";
import { en } from "./hold/en";
import type { HoldTable } from "./hold/table";
import { lazyTable, type LanguageModule } from "./language-files";

// One file per language under ./hold/ (hold/de.ts exporting `texts`); a key the language lacks
// reads English. The other languages arrive on demand (language-loader.ts).
const tables: Partial<Record<LanguageCode, Partial<HoldTable>>> = { en };
export const holdTranslations = lazyTable(
  import.meta.glob<LanguageModule<Partial<HoldTable>>>(["./hold/??.ts", "!./hold/en.ts"]),
  ({ code, texts }) => {
    tables[code] = texts;
  },
);

export function holdTables(): Readonly<Partial<Record<LanguageCode, Partial<HoldTable>>>> {
  return tables;
}

export type HoldValues = Record<string, string | number | null | undefined>;

const LTR_ISOLATE = "\u2066";
const FIRST_STRONG_ISOLATE = "\u2068";
const POP_ISOLATE = "\u2069";

function unitNumber(value: number, unit: string, fractions: number, locale: string, exact = false): string {
  const digits = { maximumFractionDigits: fractions, minimumFractionDigits: exact ? fractions : 0 };
  try {
    return new Intl.NumberFormat(locale, { style: "unit", unit, unitDisplay: "short", ...digits }).format(value);
  } catch {
    // A locale without this unit: the number and the unit's identifier.
    return `${new Intl.NumberFormat(locale, digits).format(value)} ${unit}`;
  }
}

// A number written by its placeholder's name ending.
export function holdNumber(name: string, value: number, locale: string): string {
  if (name.endsWith("_ms")) {
    return value < 1000 ? unitNumber(value, "millisecond", 0, locale) : unitNumber(value / 1000, "second", 1, locale);
  }
  if (name.endsWith("_s")) return unitNumber(value, "second", 0, locale);
  if (name.endsWith("_bytes")) {
    if (value >= 1_000_000) return unitNumber(value / 1_000_000, "megabyte", 1, locale, true);
    if (value >= 1000) return unitNumber(value / 1000, "kilobyte", value < 10_000 ? 1 : 0, locale, value < 10_000);
    return unitNumber(value, "byte", 0, locale);
  }
  if (name.endsWith("_kbps")) {
    return value >= 10_000
      ? unitNumber(value / 1000, "megabit-per-second", 1, locale, true)
      : unitNumber(value, "kilobit-per-second", 0, locale);
  }
  return new Intl.NumberFormat(locale).format(value);
}

export function holdText(code: LanguageCode, key: string, values: HoldValues = {}): string {
  const text = (tables[code] as Record<string, string> | undefined)?.[key] ?? (en as Record<string, string>)[key];
  if (text === undefined) return key;
  const rtl = isRightToLeft(code);
  const locale = pageLocale(code);
  return text.replace(/\{([a-z0-9_]+)\}/g, (_, name: string) => {
    const value = values[name];
    if (value === undefined || value === null) return DASH;
    if (typeof value === "number") {
      const written = holdNumber(name, value, locale);
      return rtl ? FIRST_STRONG_ISOLATE + written + POP_ISOLATE : written;
    }
    return rtl ? LTR_ISOLATE + value + POP_ISOLATE : value;
  });
}
