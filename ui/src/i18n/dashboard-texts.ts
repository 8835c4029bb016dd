// The current language's dashboard table, for code outside the component tree (error texts).
import { en } from "./dashboard/en";
import type { DashboardTable } from "./dashboard/table";
import { fillDiagText } from "./diag-placeholders";
import { isRightToLeft, type LanguageCode } from "./languages";

// One file per language under ./dashboard/; a language without its own file reads English.
const tables: Partial<Record<LanguageCode, DashboardTable>> = { en };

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
