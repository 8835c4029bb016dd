// The tools table: the current language's text, else English, else the key, with its message
// placeholders filled.
import { currentLanguage } from "./current-language";
import { messageOptions } from "./dashboard-texts";
import { lazyTable, type LanguageFile, type LanguageModule } from "./language-files";
import type { LanguageCode } from "./languages";
import { formatMessage, type MessageValues } from "./messages";
import { en } from "./tools/en";

const tables: Partial<Record<LanguageCode, Record<string, string>>> = { en };

// The other languages arrive on demand (language-loader.ts).
export const toolsTranslations = lazyTable(
  import.meta.glob<LanguageModule<Record<string, string>>>(["./tools/??.ts", "!./tools/en.ts"]),
  (file) => {
    tables[file.code] = file.texts;
  },
);

// The translation files as written, for checks against English (those loaded so far).
export function toolsLanguageFiles(): readonly LanguageFile<Record<string, string>>[] {
  return toolsTranslations.loaded();
}

export function toolsTables(): Readonly<Partial<Record<LanguageCode, Record<string, string>>>> {
  return tables;
}

// A placeholder without a value reads as nothing.
export function toolsText(key: string, values: MessageValues = {}, code: LanguageCode = currentLanguage()): string {
  const text = tables[code]?.[key] ?? en[key];
  if (text === undefined) return key;
  return formatMessage(text, values, messageOptions(code, "empty"));
}
