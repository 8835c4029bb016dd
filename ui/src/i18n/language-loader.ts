// Brings a language's four tables into the page. English is part of the main script; each other
// language is one file of its own among the program's embedded files (the build groups its four
// tables), fetched the first time a window shows it. Until it has arrived every lookup in that
// language reads English, so the views switch only once it is here (LanguageProvider).
import { dashboardTranslations } from "./dashboard-texts";
import { holdTranslations } from "./hold-texts";
import type { LanguageCode } from "./languages";
import { siblingTranslations } from "./sibling-texts";
import { toolsTranslations } from "./tools-texts";

const TABLES = [dashboardTranslations, toolsTranslations, siblingTranslations, holdTranslations];

const arrived = new Set<LanguageCode>(["en"]);

export function languageLoaded(code: LanguageCode): boolean {
  return arrived.has(code);
}

// Resolves once every table has the language (at once for English or a language already here);
// fails when a file could not be fetched, and a later call tries again.
export function loadLanguage(code: LanguageCode): Promise<void> {
  if (arrived.has(code)) return Promise.resolve();
  return Promise.all(TABLES.map((table) => table.load(code))).then(() => {
    arrived.add(code);
  });
}
