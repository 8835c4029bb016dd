// The user's site-list preferences: which country lists show, the user's own lists, the sites
// switched off or on per list, and the selected list. One store per page; every change is
// written to local storage at once and every reader is told.
import { readJson, readText, STORAGE_KEYS, writeJson, writeText, type SiteList } from "../../bridge/storage";
import type { SiblingTable } from "../../i18n/sibling/table";
import type { SiteEntry } from "../../bridge/types";
import { regionName } from "./verdicts";
import { createStore, type ReadableStore, type Store } from "../../state/store";

export const BUILTIN_COUNTRIES = [
  "IR", "CN", "RU", "TR", "PK", "IN", "BD", "MM", "VN", "TH", "ID", "MY", "SA", "AE", "EG", "ET", "KZ",
  "UZ", "TM", "TJ", "BY", "UA", "AZ", "IQ", "VE", "CU", "NG", "UG", "SD", "KG", "AF", "DZ", "JO", "TZ",
] as const;

export const GENERAL = "general";
export const MINE = "mine";
export const LIST_NAME_MAX = 40;

export function isBuiltinCountry(code: string): boolean {
  return (BUILTIN_COUNTRIES as readonly string[]).includes(code);
}

export type Switches = Record<string, string[]>;

export interface ListPrefs {
  countries: string[] | null;
  lists: SiteList[];
  off: Switches;
  on: Switches;
  selected: string;
}

const isText = (value: unknown): value is string => typeof value === "string";
const isRecord = (value: unknown): value is Record<string, unknown> =>
  typeof value === "object" && value !== null && !Array.isArray(value);

function readSwitches(key: string): Switches {
  const value = readJson<unknown>(key, {});
  const switches: Switches = {};
  if (!isRecord(value)) return switches;
  for (const [id, sites] of Object.entries(value)) if (Array.isArray(sites)) switches[id] = sites.filter(isText);
  return switches;
}

export function loadListPrefs(): ListPrefs {
  const countries = readJson<unknown>(STORAGE_KEYS.countries, null);
  const stored = readJson<unknown>(STORAGE_KEYS.lists, null);
  let lists: SiteList[];
  if (Array.isArray(stored)) {
    lists = stored
      .filter((entry): entry is Record<string, unknown> => isRecord(entry) && isText(entry.id) && Array.isArray(entry.sites))
      .map((entry) => ({
        id: entry.id as string,
        name: isText(entry.name) ? entry.name : "",
        sites: (entry.sites as unknown[]).filter(isText),
      }));
  } else {
    const legacy = readJson<unknown>(STORAGE_KEYS.legacyCustomList, []);
    lists = [{ id: MINE, name: "", sites: Array.isArray(legacy) ? legacy.filter(isText) : [] }];
  }
  if (!lists.some((list) => list.id === MINE)) lists.unshift({ id: MINE, name: "", sites: [] });
  return {
    countries: Array.isArray(countries) ? countries.filter(isText) : null,
    lists,
    off: readSwitches(STORAGE_KEYS.sitesOff),
    on: readSwitches(STORAGE_KEYS.sitesOn),
    selected: readText(STORAGE_KEYS.selectedList) ?? GENERAL,
  };
}

function savePrefs(before: ListPrefs, after: ListPrefs): void {
  if (after.countries !== before.countries && after.countries !== null) writeJson(STORAGE_KEYS.countries, after.countries);
  if (after.lists !== before.lists) writeJson(STORAGE_KEYS.lists, after.lists);
  if (after.off !== before.off) writeJson(STORAGE_KEYS.sitesOff, after.off);
  if (after.on !== before.on) writeJson(STORAGE_KEYS.sitesOn, after.on);
  if (after.selected !== before.selected) writeText(STORAGE_KEYS.selectedList, after.selected);
}

export function isBuiltinList(id: string): boolean {
  return id === GENERAL || isBuiltinCountry(id);
}

// The chosen country lists that are built-in codes, in stored order.
export function shownCountries(prefs: ListPrefs): string[] {
  return (prefs.countries ?? []).filter(isBuiltinCountry);
}

export function effectiveList(prefs: ListPrefs): string {
  const id = prefs.selected;
  if (id === GENERAL || shownCountries(prefs).includes(id) || prefs.lists.some((list) => list.id === id)) return id;
  return GENERAL;
}

// The chooser's lists: General, My list, the chosen countries, then the other own lists.
export function chooserIds(prefs: ListPrefs): string[] {
  return [GENERAL, MINE, ...shownCountries(prefs), ...prefs.lists.filter((list) => list.id !== MINE).map((list) => list.id)];
}

export function listDisplayName(prefs: ListPrefs, id: string, table: SiblingTable, language: string): string {
  if (id === GENERAL) return table.listGeneral;
  if (isBuiltinCountry(id)) return regionName(id, language);
  const list = prefs.lists.find((entry) => entry.id === id);
  return list?.name ? list.name : table.listMine;
}

export function userListEntries(prefs: ListPrefs, id: string): SiteEntry[] {
  return (prefs.lists.find((list) => list.id === id)?.sites ?? []).map((site) => ({ site, category: "custom" }));
}

export function switchedOff(prefs: ListPrefs, id: string, entries: readonly SiteEntry[]): Set<string> {
  const off = new Set(prefs.off[id] ?? []);
  if (isBuiltinList(id)) {
    const on = new Set(prefs.on[id] ?? []);
    for (const entry of entries) if (entry.off && !on.has(entry.site)) off.add(entry.site);
  }
  return off;
}

export function sitesSwitchedOn(prefs: ListPrefs, id: string, entries: readonly SiteEntry[]): SiteEntry[] {
  const off = switchedOff(prefs, id, entries);
  return entries.filter((entry) => !off.has(entry.site));
}

function withSwitch(switches: Switches, id: string, sites: string[]): Switches {
  const next = { ...switches };
  if (sites.length === 0) delete next[id];
  else next[id] = sites;
  return next;
}

export function toggleEntry(prefs: ListPrefs, id: string, entry: SiteEntry): ListPrefs {
  const off = prefs.off[id] ?? [];
  if (entry.off) {
    const on = prefs.on[id] ?? [];
    const currentlyOn = on.includes(entry.site) && !off.includes(entry.site);
    const nextOn = on.filter((site) => site !== entry.site);
    if (!currentlyOn) nextOn.push(entry.site);
    return {
      ...prefs,
      on: withSwitch(prefs.on, id, nextOn),
      off: off.includes(entry.site) ? withSwitch(prefs.off, id, off.filter((site) => site !== entry.site)) : prefs.off,
    };
  }
  const nextOff = off.includes(entry.site) ? off.filter((site) => site !== entry.site) : [...off, entry.site];
  return { ...prefs, off: withSwitch(prefs.off, id, nextOff) };
}

// Appends the sites new to the list (after taking them out of its switched-off set); answers
// how many were appended.
export function addSites(prefs: ListPrefs, id: string, sites: readonly string[]): { prefs: ListPrefs; added: number } {
  const list = prefs.lists.find((entry) => entry.id === id);
  if (!list) return { prefs, added: 0 };
  const present = new Set(list.sites);
  const fresh: string[] = [];
  for (const site of sites) {
    if (present.has(site)) continue;
    present.add(site);
    fresh.push(site);
  }
  const batch = new Set(sites);
  const off = prefs.off[id];
  const nextOff = off && off.some((site) => batch.has(site)) ? withSwitch(prefs.off, id, off.filter((site) => !batch.has(site))) : prefs.off;
  const lists = fresh.length > 0 ? prefs.lists.map((entry) => (entry.id === id ? { ...entry, sites: [...entry.sites, ...fresh] } : entry)) : prefs.lists;
  return { prefs: { ...prefs, lists, off: nextOff }, added: fresh.length };
}

export function removeSite(prefs: ListPrefs, id: string, site: string): ListPrefs {
  return { ...prefs, lists: prefs.lists.map((list) => (list.id === id ? { ...list, sites: list.sites.filter((entry) => entry !== site) } : list)) };
}

export function createList(prefs: ListPrefs, name: string, now = Date.now()): ListPrefs {
  const id = `u${now.toString(36)}`;
  return { ...prefs, lists: [...prefs.lists, { id, name: name.trim().slice(0, LIST_NAME_MAX), sites: [] }], selected: id };
}

export function renameList(prefs: ListPrefs, id: string, name: string): ListPrefs {
  if (id === MINE) return prefs;
  return { ...prefs, lists: prefs.lists.map((list) => (list.id === id ? { ...list, name: name.trim().slice(0, LIST_NAME_MAX) } : list)) };
}

export function deleteList(prefs: ListPrefs, id: string): ListPrefs {
  if (id === MINE) return prefs;
  const off = { ...prefs.off };
  delete off[id];
  return {
    ...prefs,
    lists: prefs.lists.filter((list) => list.id !== id),
    off,
    selected: prefs.selected === id ? GENERAL : prefs.selected,
  };
}

// Back to the list's defaults.
export function resetSwitches(prefs: ListPrefs, id: string): ListPrefs {
  return { ...prefs, off: withSwitch(prefs.off, id, []), on: withSwitch(prefs.on, id, []) };
}

export function switchAllOff(prefs: ListPrefs, id: string, entries: readonly SiteEntry[]): ListPrefs {
  return { ...prefs, off: withSwitch(prefs.off, id, entries.map((entry) => entry.site)) };
}

export function toggleCountry(prefs: ListPrefs, code: string): ListPrefs {
  const countries = prefs.countries ?? [];
  return { ...prefs, countries: countries.includes(code) ? countries.filter((entry) => entry !== code) : [...countries, code] };
}

// The first-use choice: the connection's country when it has a built-in list, else none at all.
export function firstCountries(prefs: ListPrefs, country: string | null | undefined): ListPrefs {
  if (prefs.countries !== null) return prefs;
  const code = (country ?? "").toUpperCase();
  return { ...prefs, countries: isBuiltinCountry(code) ? [code] : [] };
}

// The settings popover's order: IR, RU, CN first, then the rest by name in the panel language.
export function countryChooserOrder(language: string): string[] {
  const first = ["IR", "RU", "CN"];
  const collator = new Intl.Collator(language);
  const rest = BUILTIN_COUNTRIES.filter((code) => !first.includes(code))
    .map((code) => ({ code, name: regionName(code, language) }))
    .sort((a, b) => collator.compare(a.name, b.name))
    .map((entry) => entry.code);
  return [...first, ...rest];
}

export class ListStore implements ReadableStore<ListPrefs> {
  private readonly prefs: Store<ListPrefs>;

  constructor(prefs: ListPrefs = loadListPrefs()) {
    this.prefs = createStore(prefs);
  }

  get(): ListPrefs {
    return this.prefs.get();
  }

  // Writes what changed to local storage before readers are told.
  update(change: (prefs: ListPrefs) => ListPrefs): void {
    const before = this.prefs.get();
    const after = change(before);
    if (after === before) return;
    savePrefs(before, after);
    this.prefs.set(after);
  }

  subscribe(listener: () => void): () => void {
    return this.prefs.subscribe(listener);
  }
}
