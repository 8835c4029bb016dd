// The texts of the language tables as written, for checks on what a view shows.
import { dashboardLanguageFiles } from "../i18n/dashboard-texts";
import { en as dashboardEn } from "../i18n/dashboard/en";
import { holdTables } from "../i18n/hold-texts";
import type { LanguageCode } from "../i18n/languages";
import { siblingTables } from "../i18n/sibling-texts";
import { toolsLanguageFiles } from "../i18n/tools-texts";
import { en as toolsEn } from "../i18n/tools/en";

// Every text of a nested table by its path ("explorer.summary", "about.points.0").
export function flatTexts(value: unknown, path = ""): Record<string, unknown> {
  if (typeof value === "string") return { [path]: value };
  if (typeof value === "object" && value !== null) {
    return Object.fromEntries(Object.entries(value).flatMap(([key, inner]) => Object.entries(flatTexts(inner, path ? `${path}.${key}` : key))));
  }
  return {};
}

// The Latin-letter words (three letters or more, lower case) of a language's own table files;
// for English, of the English tables.
export function tableWords(code: LanguageCode): Set<string> {
  const tables = code === "en"
    ? [dashboardEn, toolsEn, siblingTables().en, holdTables().en]
    : [
      dashboardLanguageFiles().find((file) => file.code === code)?.texts,
      toolsLanguageFiles().find((file) => file.code === code)?.texts,
      siblingTables()[code],
      holdTables()[code],
    ];
  const words = new Set<string>();
  for (const text of Object.values(flatTexts(tables))) {
    for (const word of String(text).match(/\b[A-Za-z]{3,}\b/g) ?? []) words.add(word.toLowerCase());
  }
  return words;
}
