import { beforeEach, describe, expect, it } from "vitest";
import { en } from "../../i18n/sibling/en";
import {
  addSites, chooserIds, countryChooserOrder, createList, deleteList, effectiveList, firstCountries, listDisplayName,
  loadListPrefs, ListStore, resetSwitches, sitesSwitchedOn, switchAllOff, toggleEntry, type ListPrefs,
} from "./list-store";
import type { SiteEntry } from "../../bridge/types";

beforeEach(() => localStorage.clear());

const entries: SiteEntry[] = [
  { site: "a.example", category: "social" },
  { site: "b.example", category: "social" },
  { site: "cdn1.example", category: "cdn", off: true },
  { site: "cdn2.example", category: "cdn", off: true },
];
const on = (prefs: ListPrefs, id = "general") => sitesSwitchedOn(prefs, id, entries).map((entry) => entry.site);

describe("loading the list preferences", () => {
  it("starts with General selected, an empty My list and no country chosen", () => {
    expect(loadListPrefs()).toEqual({ countries: null, lists: [{ id: "mine", name: "", sites: [] }], off: {}, on: {}, selected: "general" });
  });

  it("takes the older single list as My list while ks.lists is absent", () => {
    localStorage.setItem("ks.custom", JSON.stringify(["x.example", "y.example", 3]));
    expect(loadListPrefs().lists).toEqual([{ id: "mine", name: "", sites: ["x.example", "y.example"] }]);
    localStorage.setItem("ks.lists", "[]");
    expect(loadListPrefs().lists).toEqual([{ id: "mine", name: "", sites: [] }]);
  });

  it("drops malformed lists and values, and puts My list first when it is missing", () => {
    localStorage.setItem("ks.lists", JSON.stringify([{ id: "u1", name: "Mine too", sites: ["a"] }, { id: 4, sites: [] }, { id: "u2" }]));
    localStorage.setItem("ks.off", "{not json");
    localStorage.setItem("ks.countries", JSON.stringify({ IR: true }));
    const prefs = loadListPrefs();
    expect(prefs.lists.map((list) => list.id)).toEqual(["mine", "u1"]);
    expect(prefs.off).toEqual({});
    expect(prefs.countries).toBeNull();
  });

  it("falls back to General for a selected list that was deleted or a country no longer chosen", () => {
    localStorage.setItem("ks.countries", JSON.stringify(["IR", "XX"]));
    for (const [selected, shown] of [["u9", "general"], ["RU", "general"], ["IR", "IR"], ["mine", "mine"]]) {
      localStorage.setItem("ks.list", selected);
      expect(effectiveList(loadListPrefs())).toBe(shown);
    }
  });
});

describe("switching sites", () => {
  const prefs = loadListPrefs();

  it("keeps default-off sites off, and Reset restores exactly that after one was switched on", () => {
    expect(on(prefs)).toEqual(["a.example", "b.example"]);
    const switched = toggleEntry(prefs, "general", entries[2]);
    expect(on(switched)).toEqual(["a.example", "b.example", "cdn1.example"]);
    expect(on(toggleEntry(switched, "general", entries[2]))).toEqual(["a.example", "b.example"]);
    expect(on(resetSwitches(toggleEntry(switched, "general", entries[0]), "general"))).toEqual(["a.example", "b.example"]);
  });

  it("None switches every entry off, and a default-off site switched on again after None is on", () => {
    const none = switchAllOff(prefs, "general", entries);
    expect(on(none)).toEqual([]);
    expect(on(toggleEntry(none, "general", entries[3]))).toEqual(["cdn2.example"]);
  });

  it("toggling an ordinary entry twice leaves no empty off entry behind", () => {
    expect(toggleEntry(toggleEntry(prefs, "general", entries[0]), "general", entries[0]).off).toEqual({});
  });
});

describe("own lists", () => {
  it("adds only new sites, once each, and switches added sites back on", () => {
    let prefs = loadListPrefs();
    prefs = { ...prefs, off: { mine: ["b.example"] } };
    const first = addSites(prefs, "mine", ["a.example", "b.example", "a.example"]);
    expect(first.added).toBe(2);
    expect(first.prefs.lists[0].sites).toEqual(["a.example", "b.example"]);
    expect(first.prefs.off).toEqual({});
    expect(addSites(first.prefs, "mine", ["b.example"]).added).toBe(0);
  });

  it("creates a named list with a base-36 id, selects it, and deleting it selects General", () => {
    const created = createList(loadListPrefs(), "  Social networks  ", 1_765_000_000_000);
    const id = `u${(1_765_000_000_000).toString(36)}`;
    expect(created.selected).toBe(id);
    expect(created.lists.at(-1)).toEqual({ id, name: "Social networks", sites: [] });
    expect(listDisplayName(created, id, en, "en")).toBe("Social networks");
    const deleted = deleteList({ ...created, off: { [id]: ["x"] } }, id);
    expect(deleted.selected).toBe("general");
    expect(deleted.off).toEqual({});
    expect(deleteList(created, "mine")).toBe(created);
  });
});

describe("country lists", () => {
  it.each([["ir", ["general", "mine", "IR"]], ["DE", ["general", "mine"]], [null, ["general", "mine"]]])(
    "the first start on a network in %s shows %j", (country, ids) => {
      const prefs = firstCountries(loadListPrefs(), country);
      expect(chooserIds(prefs)).toEqual(ids);
      expect(prefs.selected).toBe("general");
    });

  it("never overrides a choice once made", () => {
    const chosen = { ...loadListPrefs(), countries: ["RU"] };
    expect(firstCountries(chosen, "IR")).toBe(chosen);
  });

  it("orders the chooser IR, RU, CN first, then by name", () => {
    const order = countryChooserOrder("en");
    expect(order.slice(0, 3)).toEqual(["IR", "RU", "CN"]);
    expect(order).toHaveLength(34);
    expect(order[3]).toBe("AF");
  });
});

describe("the store", () => {
  it("writes only the parts that changed and tells its readers", () => {
    const store = new ListStore();
    let told = 0;
    store.subscribe(() => told++);
    store.update((prefs) => toggleEntry(prefs, "general", entries[0]));
    expect(told).toBe(1);
    expect(localStorage.getItem("ks.off")).toBe(JSON.stringify({ general: ["a.example"] }));
    expect(localStorage.getItem("ks.lists")).toBeNull();
    expect(localStorage.getItem("ks.countries")).toBeNull();
    store.update((prefs) => ({ ...prefs, selected: "mine" }));
    expect(localStorage.getItem("ks.list")).toBe("mine");
    expect(new ListStore().get().selected).toBe("mine");
  });
});
