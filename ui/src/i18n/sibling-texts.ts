// The site-blocking panel's text table: the language's own table, or English as a whole.
import { en } from "./sibling/en";
import type { SiblingTable } from "./sibling/table";
import { lazyTable, type LanguageModule } from "./language-files";
import type { LanguageCode } from "./languages";

// One file per language under ./sibling/ (sibling/de.ts exporting `texts`), always a whole table; a
// language without its own file reads English. The other languages arrive on demand
// (language-loader.ts).
const tables: Partial<Record<LanguageCode, SiblingTable>> = { en };
export const siblingTranslations = lazyTable(
  import.meta.glob<LanguageModule<SiblingTable>>(["./sibling/??.ts", "!./sibling/en.ts"]),
  ({ code, texts }) => {
    tables[code] = texts;
  },
);

export function siblingTables(): Readonly<Partial<Record<LanguageCode, SiblingTable>>> {
  return tables;
}

export function siblingTable(code: LanguageCode): SiblingTable {
  return tables[code] ?? en;
}
