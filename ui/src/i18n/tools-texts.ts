// The tools table: the current language's text, else English, else the key, with its message
// placeholders filled.
import { currentLanguage } from "./current-language";
import { messageOptions } from "./dashboard-texts";
import { languageFiles, type LanguageFile, type LanguageModule } from "./language-files";
import type { LanguageCode } from "./languages";
import { formatMessage, type MessageValues } from "./messages";
import { en } from "./tools/en";

const files = languageFiles(
  import.meta.glob<LanguageModule<Record<string, string>>>(["./tools/??.ts", "!./tools/en.ts"], { eager: true }),
);

const tables: Partial<Record<LanguageCode, Record<string, string>>> = { en };
for (const file of files) tables[file.code] = file.texts;

// The translation files as written, for checks against English.
export function toolsLanguageFiles(): readonly LanguageFile<Record<string, string>>[] {
  return files;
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
