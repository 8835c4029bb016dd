// The site-blocking panel's text table: the language's own table, or English as a whole.
import { en } from "./sibling/en";
import type { PanelTable } from "./sibling/table";
import { languageFiles, type LanguageModule } from "./language-files";
import type { LanguageCode } from "./languages";

// One file per language under ./panel/ (panel/de.ts exporting `texts`), always a whole table; a
// language without its own file reads English.
const tables: Partial<Record<LanguageCode, PanelTable>> = { en };
const files = languageFiles(
  import.meta.glob<LanguageModule<PanelTable>>(["./sibling/??.ts", "!./sibling/en.ts"], { eager: true }),
);
for (const { code, texts } of files) tables[code] = texts;

export function panelTables(): Readonly<Partial<Record<LanguageCode, PanelTable>>> {
  return tables;
}

export function panelTable(code: LanguageCode): PanelTable {
  return tables[code] ?? en;
}
