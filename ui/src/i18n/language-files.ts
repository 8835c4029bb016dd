// Translations live one file per language and table (tools/de.ts, dashboard/de.ts): adding a
// language is adding its file. A file exports `texts`, and `partial = true` while some English
// keys are still untranslated; every missing key reads English.
import { isLanguageCode, type LanguageCode } from "./languages";

export interface LanguageModule<T> {
  texts: T;
  partial?: boolean;
}

export interface LanguageFile<T> {
  code: LanguageCode;
  partial: boolean;
  texts: T;
}

// The modules of one table's folder, keyed by path, as the bundler's glob import gives them.
export function languageFiles<T>(modules: Record<string, LanguageModule<T>>): LanguageFile<T>[] {
  const files: LanguageFile<T>[] = [];
  for (const [path, module] of Object.entries(modules)) {
    const code = path.slice(path.lastIndexOf("/") + 1).replace(/\.ts$/, "");
    if (code === "en" || !isLanguageCode(code)) continue;
    files.push({ code, partial: module.partial === true, texts: module.texts });
  }
  return files;
}
