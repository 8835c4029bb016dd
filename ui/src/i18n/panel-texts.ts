// The site-blocking panel's text table: the language's own table, or English as a whole.
import { en } from "./panel/en";
import type { PanelTable } from "./panel/table";
import type { LanguageCode } from "./languages";

// One file per language under ./panel/; a language without its own file reads English.
const tables: Partial<Record<LanguageCode, PanelTable>> = { en };

export function panelTables(): Readonly<Partial<Record<LanguageCode, PanelTable>>> {
  return tables;
}

export function panelTable(code: LanguageCode): PanelTable {
  return tables[code] ?? en;
}
