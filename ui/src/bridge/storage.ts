// The page's preferences in local storage, which every window of the program shares. A storage
// failure never surfaces: a failed read gives the key's default, a failed write is dropped.
import { isLanguageCode, type LanguagePreference } from "../i18n/languages";

export const STORAGE_KEYS = {
  lang: "vessa.lang",
  expert: "vessa.expert",
  wolDevices: "vessa.wolDevices",
  siblingAccepted: "ks.accepted",
  autoShare: "ks.autoShare",
  shareQueue: "ks.shareQueue",
  shareAsked: "ks.shareAsked",
  countries: "ks.countries",
  lists: "ks.lists",
  legacyCustomList: "ks.custom",
  sitesOff: "ks.off",
  sitesOn: "ks.on",
  selectedList: "ks.list",
} as const;

export const SHARE_QUEUE_LIMIT = 50;

function store(): Storage | null {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
}

export function readText(key: string): string | null {
  try {
    return store()?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

export function writeText(key: string, value: string): void {
  try {
    store()?.setItem(key, value);
  } catch {
    // Full or refused storage: the change lasts only as long as the page.
  }
}

export function removeKey(key: string): void {
  try {
    store()?.removeItem(key);
  } catch {
    // As for writes.
  }
}

// A JSON value; absent or unparsable text reads as `fallback`.
export function readJson<T>(key: string, fallback: T): T {
  const text = readText(key);
  if (text === null) return fallback;
  try {
    return JSON.parse(text) as T;
  } catch {
    return fallback;
  }
}

export function writeJson(key: string, value: unknown): void {
  writeText(key, JSON.stringify(value));
}

// Calls `onChange` when another window changes one of `keys` (or clears the storage).
export function watchKeys(keys: readonly string[], onChange: (key: string | null) => void): () => void {
  if (typeof window === "undefined") return () => undefined;
  const listener = (event: StorageEvent) => {
    if (event.key === null || keys.includes(event.key)) onChange(event.key);
  };
  window.addEventListener("storage", listener);
  return () => window.removeEventListener("storage", listener);
}

const isText = (value: unknown): value is string => typeof value === "string";
const isObject = (value: unknown): value is Record<string, unknown> =>
  typeof value === "object" && value !== null && !Array.isArray(value);

export function readLanguagePreference(): LanguagePreference {
  const value = readText(STORAGE_KEYS.lang);
  return value !== null && isLanguageCode(value) ? value : "system";
}

export function writeLanguagePreference(preference: LanguagePreference): void {
  writeText(STORAGE_KEYS.lang, preference);
}

export function readExpertMode(): boolean {
  return readText(STORAGE_KEYS.expert) === "1";
}

export function writeExpertMode(on: boolean): void {
  writeText(STORAGE_KEYS.expert, on ? "1" : "0");
}

export interface WolDevice {
  name: string;
  mac: string;
  broadcast: string;
}

export function readWolDevices(): WolDevice[] {
  const value = readJson<unknown>(STORAGE_KEYS.wolDevices, []);
  if (!Array.isArray(value)) return [];
  return value
    .filter((entry): entry is Record<string, unknown> => isObject(entry) && isText(entry.mac))
    .map((entry) => ({ name: String(entry.name ?? ""), mac: entry.mac as string, broadcast: String(entry.broadcast ?? "") }));
}

export function writeWolDevices(devices: WolDevice[]): void {
  writeJson(STORAGE_KEYS.wolDevices, devices);
}

export function readSiblingAccepted(): boolean {
  return readText(STORAGE_KEYS.siblingAccepted) === "1";
}

export function writeSiblingAccepted(): void {
  writeText(STORAGE_KEYS.siblingAccepted, "1");
}

// null: the user has not been asked yet.
export function readAutoShare(): boolean | null {
  const value = readText(STORAGE_KEYS.autoShare);
  if (value === "1") return true;
  if (value === "0") return false;
  return null;
}

export function writeAutoShare(on: boolean): void {
  writeText(STORAGE_KEYS.autoShare, on ? "1" : "0");
}

export function readShareQueue<T = unknown>(): T[] {
  const value = readJson<unknown>(STORAGE_KEYS.shareQueue, []);
  return Array.isArray(value) ? (value as T[]) : [];
}

// Keeps only the newest reports.
export function writeShareQueue(queue: unknown[]): void {
  writeJson(STORAGE_KEYS.shareQueue, queue.slice(-SHARE_QUEUE_LIMIT));
}

export function readShareAsked(): number {
  const value = readText(STORAGE_KEYS.shareAsked);
  return value !== null && /^-?\d+$/.test(value) ? Number.parseInt(value, 10) : 0;
}

export function writeShareAsked(count: number): void {
  writeText(STORAGE_KEYS.shareAsked, String(count));
}

export function readCountries(): string[] {
  const value = readJson<unknown>(STORAGE_KEYS.countries, []);
  return Array.isArray(value) ? value.filter(isText) : [];
}

export function writeCountries(countries: string[]): void {
  writeJson(STORAGE_KEYS.countries, countries);
}

export interface SiteList {
  id: string;
  name: string;
  sites: string[];
}

export const MY_LIST_ID = "mine";

// The user's site lists; "mine" is always there, first when it had to be added. Before lists
// existed, "My list" was a bare array of sites.
export function readSiteLists(myListName = ""): SiteList[] {
  const stored = readJson<unknown>(STORAGE_KEYS.lists, undefined);
  let lists: SiteList[] = [];
  if (Array.isArray(stored)) {
    lists = stored
      .filter((entry): entry is Record<string, unknown> => isObject(entry) && isText(entry.id))
      .map((entry) => ({
        id: entry.id as string,
        name: isText(entry.name) ? entry.name : "",
        sites: Array.isArray(entry.sites) ? entry.sites.filter(isText) : [],
      }));
  }
  if (!lists.some((list) => list.id === MY_LIST_ID)) {
    const legacy = stored === undefined ? readJson<unknown>(STORAGE_KEYS.legacyCustomList, []) : [];
    const sites = Array.isArray(legacy) ? legacy.filter(isText) : [];
    lists.unshift({ id: MY_LIST_ID, name: myListName, sites });
  }
  return lists;
}

export function writeSiteLists(lists: SiteList[]): void {
  writeJson(STORAGE_KEYS.lists, lists);
}

function readSiteSwitches(key: string): Record<string, string[]> {
  const value = readJson<unknown>(key, {});
  if (!isObject(value)) return {};
  const switches: Record<string, string[]> = {};
  for (const [listId, sites] of Object.entries(value)) {
    if (Array.isArray(sites)) switches[listId] = sites.filter(isText);
  }
  return switches;
}

export const readSitesOff = () => readSiteSwitches(STORAGE_KEYS.sitesOff);
export const writeSitesOff = (off: Record<string, string[]>) => writeJson(STORAGE_KEYS.sitesOff, off);
export const readSitesOn = () => readSiteSwitches(STORAGE_KEYS.sitesOn);
export const writeSitesOn = (on: Record<string, string[]>) => writeJson(STORAGE_KEYS.sitesOn, on);

export function readSelectedList(): string {
  return readText(STORAGE_KEYS.selectedList) ?? "general";
}

export function writeSelectedList(id: string): void {
  writeText(STORAGE_KEYS.selectedList, id);
}
