// Page-wide preferences read once at start and re-read when another window changes them.
import {
  readCountries, readExpertMode, readLanguagePreference, readSelectedList, readSiteLists,
  readSitesOff, readSitesOn, STORAGE_KEYS, watchKeys, writeExpertMode, writeLanguagePreference,
} from "./bridge";
import type { LanguagePreference } from "./i18n/languages";

type Listener = () => void;

export interface Preferences {
  language: LanguagePreference;
  expert: boolean;
}

const state: Preferences = { language: "system", expert: false };
const listeners = new Set<Listener>();
let started = false;

function notify(): void {
  for (const listener of [...listeners]) listener();
}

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
  state.language = readLanguagePreference();
  state.expert = readExpertMode();
  siblingChoicesAtStart = {
    countries: readCountries(),
    lists: readSiteLists(),
    off: readSitesOff(),
    on: readSitesOn(),
    selected: readSelectedList(),
  };
  watchKeys([STORAGE_KEYS.lang, STORAGE_KEYS.expert], () => {
    state.language = readLanguagePreference();
    state.expert = readExpertMode();
    notify();
  });
}

export function preferences(): Readonly<Preferences> {
  return state;
}

export function onPreferencesChanged(listener: Listener): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

export function setLanguagePreference(language: LanguagePreference): void {
  writeLanguagePreference(language);
  state.language = language;
  notify();
}

export function setExpertMode(on: boolean): void {
  writeExpertMode(on);
  state.expert = on;
  notify();
}
