// Translations live one file per language and table (tools/de.ts, dashboard/de.ts): adding a
// language is adding its file. A file exports `texts`, and `partial = true` while some English
// keys are still untranslated; every missing key reads English.
//
// English is part of the page's main script; every other language's files are fetched only when a
// window first shows that language (see language-loader.ts), so a table module starts with English
// alone and takes each other language as it arrives.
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

// The language of a table file by its path ("./tools/de.ts" is "de"); English and anything that is
// not one of the page's languages give nothing.
function fileLanguage(path: string): LanguageCode | null {
  const code = path.slice(path.lastIndexOf("/") + 1).replace(/\.ts$/, "");
  return code !== "en" && isLanguageCode(code) ? code : null;
}

// One table's translations, fetched per language on demand.
export interface LazyTable<T> {
  // Fetches the language's file (once) and hands it to the table; a language without a file of
  // this table resolves at once, and the table reads English for it.
  load(code: LanguageCode): Promise<void>;
  // The files that have arrived, in the order they arrived.
  loaded(): readonly LanguageFile<T>[];
}

// `modules` is the bundler's lazy glob import of a table's folder (path to a function that fetches
// the module); `add` takes each file when it arrives.
export function lazyTable<T>(
  modules: Record<string, () => Promise<LanguageModule<T>>>,
  add: (file: LanguageFile<T>) => void,
): LazyTable<T> {
  const fetchers = new Map<LanguageCode, () => Promise<LanguageModule<T>>>();
  for (const [path, fetch] of Object.entries(modules)) {
    const code = fileLanguage(path);
    if (code) fetchers.set(code, fetch);
  }
  const pending = new Map<LanguageCode, Promise<void>>();
  const files: LanguageFile<T>[] = [];
  return {
    load(code) {
      const fetch = fetchers.get(code);
      if (!fetch) return Promise.resolve();
      let loading = pending.get(code);
      if (!loading) {
        loading = fetch().then((module) => {
          const file = { code, partial: module.partial === true, texts: module.texts };
          files.push(file);
          add(file);
        });
        // A failed fetch may be tried again by the next caller.
        loading.catch(() => pending.delete(code));
        pending.set(code, loading);
      }
      return loading;
    },
    loaded: () => files,
  };
}
