// Each language's dashboard table, and how each language fills the placeholders of its texts in
// every table.
import { currentLanguage } from "./current-language";
import { en } from "./dashboard/en";
import type { DashboardTable, DashboardTranslation } from "./dashboard/table";
import { lazyTable, type LanguageFile, type LanguageModule } from "./language-files";
import { isRightToLeft, type LanguageCode } from "./languages";
import { formatMessage, type MessageOptions, type MessageValues } from "./messages";

// A key a translation lacks, top-level or detail text, reads English.
const tables: Partial<Record<LanguageCode, DashboardTable>> = { en };

// The other languages arrive on demand (language-loader.ts).
export const dashboardTranslations = lazyTable(
  import.meta.glob<LanguageModule<DashboardTranslation>>(["./dashboard/??.ts", "!./dashboard/en.ts"]),
  ({ code, texts }) => {
    tables[code] = { ...en, ...texts, diagTexts: { ...en.diagTexts, ...texts.diagTexts } } as DashboardTable;
  },
);

// The translation files as written, for checks against English (those loaded so far).
export function dashboardLanguageFiles(): readonly LanguageFile<DashboardTranslation>[] {
  return dashboardTranslations.loaded();
}

export function dashboardTables(): Readonly<Partial<Record<LanguageCode, DashboardTable>>> {
  return tables;
}

export function dashboardTable(code: LanguageCode): DashboardTable {
  return tables[code] ?? en;
}

// How a language fills the placeholders of any of its texts: its plural rules, its unit words and
// segment names (kept in its dashboard table), and isolated values when it reads right to left.
export function messageOptions(
  code: LanguageCode,
  missing: MessageOptions["missing"],
  options: { unwrapped?: boolean } = {},
): MessageOptions {
  const words = dashboardTable(code).diagTexts;
  return {
    // The page's locale (format.ts writes it the same way; that module reads this one).
    locale: `${code}-u-ca-gregory-nu-latn`,
    isolate: isRightToLeft(code) && !options.unwrapped,
    words: (key) => (Object.prototype.hasOwnProperty.call(words, key) ? words[key] : undefined),
    missing,
  };
}

// Fills a message of a language's table; `unwrapped` leaves the values without isolates, for
// texts shown left to right anyway or read aloud.
export type FormatText = (message: string, values?: MessageValues, options?: { unwrapped?: boolean }) => string;

export function textFormatter(code: LanguageCode, missing: MessageOptions["missing"] = "dash"): FormatText {
  return (message, values = {}, options = {}) => formatMessage(message, values, messageOptions(code, missing, options));
}

// Fills a message in the window's current language, for code that holds a table of that language
// but not the language itself (the panel's views).
export function formatText(message: string, values: MessageValues = {}, options: { unwrapped?: boolean } = {}): string {
  return formatMessage(message, values, messageOptions(currentLanguage(), "dash", options));
}

export interface DashboardTexts {
  code: LanguageCode;
  table: DashboardTable;
  // A top-level text with its placeholders filled.
  format: FormatText;
  // A detail text with its placeholders filled; a key without a text shows as the key, a
  // placeholder without a value as written.
  diag(key: string, values?: MessageValues, options?: { unwrapped?: boolean }): string;
  errorText(code: string, fields: MessageValues): string;
}

export function dashboardText(code: LanguageCode = currentLanguage()): DashboardTexts {
  const table = dashboardTable(code);
  const fill = textFormatter(code, "keep");
  const diag: DashboardTexts["diag"] = (key, values = {}, options = {}) => {
    const text = Object.prototype.hasOwnProperty.call(table.diagTexts, key) ? table.diagTexts[key] : undefined;
    return text === undefined ? key : fill(text, values, options);
  };
  return { code, table, format: textFormatter(code), diag, errorText: (errorCode, fields) => diag(`err.${errorCode}`, fields) };
}
