// The tools table: the current language's text, else English, else the key, with its message
// placeholders filled.
import { pageLocale } from "../format/format";
import { currentLanguage } from "./dashboard-texts";
import type { LanguageCode } from "./languages";
import { formatMessage } from "./messages";
import { en } from "./tools/en";

// One file per language; a language without its own file reads English.
const tables: Partial<Record<LanguageCode, Record<string, string>>> = { en };

export function toolsTables(): Readonly<Partial<Record<LanguageCode, Record<string, string>>>> {
  return tables;
}

export function toolsText(key: string, values: Record<string, unknown> = {}, code: LanguageCode = currentLanguage()): string {
  const text = tables[code]?.[key] ?? en[key];
  if (text === undefined) return key;
  return formatMessage(text, values, pageLocale(code));
}
