// The hold-test table: the language's text, else English, else the key, with its placeholders
// filled.
import { messageOptions } from "./dashboard-texts";
import type { LanguageCode } from "./languages";
import { formatMessage } from "./messages";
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

// A placeholder without a value reads as a dash.
export function holdText(code: LanguageCode, key: string, values: HoldValues = {}): string {
  const text = (tables[code] as Record<string, string> | undefined)?.[key] ?? (en as Record<string, string>)[key];
  if (text === undefined) return key;
  return formatMessage(text, values, messageOptions(code, "dash"));
}
