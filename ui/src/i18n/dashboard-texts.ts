// The current language's dashboard table, for code outside the component tree (error texts).
import { en } from "./dashboard/en";
import type { DashboardTable, DashboardTranslation } from "./dashboard/table";
import { fillDiagText } from "./diag-placeholders";
import { lazyTable, type LanguageFile, type LanguageModule } from "./language-files";
import { isRightToLeft, type LanguageCode } from "./languages";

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

let currentCode: LanguageCode = "en";

export function setCurrentLanguage(code: LanguageCode): void {
  currentCode = code;
}

export function currentLanguage(): LanguageCode {
  return currentCode;
}

export interface DashboardTexts {
  table: DashboardTable;
  // A detail text with its placeholders filled; a key without a text shows as the key.
  diag(key: string, values?: Record<string, unknown>, options?: { unwrapped?: boolean }): string;
  errorText(code: string, fields: Record<string, unknown>): string;
}

export function dashboardText(code: LanguageCode = currentCode): DashboardTexts {
  const table = dashboardTable(code);
  const lookup = (key: string) => table.diagTexts[key];
  const diag: DashboardTexts["diag"] = (key, values = {}, options = {}) => {
    const text = lookup(key);
    if (text === undefined) return key;
    return fillDiagText(text, values, { lookup, isolate: isRightToLeft(code) && !options.unwrapped });
  };
  return { table, diag, errorText: (code, fields) => diag(`err.${code}`, fields) };
}
