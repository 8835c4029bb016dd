// Page-wide preferences read once at start and re-read when another window changes them.
import {
  readCountries, readExpertMode, readLanguagePreference, readSelectedList, readSiteLists,
  readSitesOff, readSitesOn, STORAGE_KEYS, watchKeys, writeExpertMode, writeLanguagePreference,
} from "./bridge";
import type { LanguagePreference } from "./i18n/languages";
import { createStore, type ReadableStore } from "./state/store";

export interface Preferences {
  language: LanguagePreference;
  expert: boolean;
}

const store = createStore<Preferences>({ language: "system", expert: false });
let started = false;

// Views read it with `useStore(preferencesStore)`.
export const preferencesStore: ReadableStore<Readonly<Preferences>> = store;

const readStored = (): Preferences => ({ language: readLanguagePreference(), expert: readExpertMode() });

// The sibling panel's stored lists and choices, read at start whether or not it is ever opened.
export let siblingChoicesAtStart: {
  countries: string[];
  lists: ReturnType<typeof readSiteLists>;
  off: Record<string, string[]>;
  on: Record<string, string[]>;
  selected: string;
} | undefined;

export function startPreferences(): void {
  if (started) return;
  started = true;
  store.set(readStored());
  siblingChoicesAtStart = {
    countries: readCountries(),
    lists: readSiteLists(),
    off: readSitesOff(),
    on: readSitesOn(),
    selected: readSelectedList(),
  };
  watchKeys([STORAGE_KEYS.lang, STORAGE_KEYS.expert], () => store.set(readStored()));
}

export function preferences(): Readonly<Preferences> {
  return store.get();
}

export function setLanguagePreference(language: LanguagePreference): void {
  writeLanguagePreference(language);
  store.update((state) => ({ ...state, language }));
}

export function setExpertMode(on: boolean): void {
  writeExpertMode(on);
  store.update((state) => ({ ...state, expert: on }));
}
