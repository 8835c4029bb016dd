import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  readAutoShare, readCountries, readExpertMode, readLanguagePreference, readSelectedList, readShareAsked,
  readShareQueue, readSiteLists, readSitesOff, readWolDevices, STORAGE_KEYS, watchKeys, writeExpertMode,
  writeShareQueue,
} from "./storage";

beforeEach(() => localStorage.clear());
afterEach(() => vi.unstubAllGlobals());

describe("local-storage keys", () => {
  it("uses the keys that other windows and earlier versions share", () => {
    expect(Object.values(STORAGE_KEYS).sort()).toEqual([
      "ks.accepted", "ks.autoShare", "ks.countries", "ks.custom", "ks.list", "ks.lists", "ks.off", "ks.on",
      "ks.shareAsked", "ks.shareQueue", "vessa.expert", "vessa.lang", "vessa.wolDevices",
    ]);
  });

  it.each([
    [null, "system"], ["de", "de"], ["ur", "ur"], ["system", "system"], ["klingon", "system"], ["EN", "system"], ["", "system"],
  ])("vessa.lang %j reads %j", (stored, expected) => {
    if (stored !== null) localStorage.setItem("vessa.lang", stored);
    expect(readLanguagePreference()).toBe(expected);
  });

  it("expert mode is on only for \"1\"", () => {
    expect(readExpertMode()).toBe(false);
    writeExpertMode(true);
    expect(localStorage.getItem("vessa.expert")).toBe("1");
    expect(readExpertMode()).toBe(true);
    writeExpertMode(false);
    expect(localStorage.getItem("vessa.expert")).toBe("0");
    localStorage.setItem("vessa.expert", "true");
    expect(readExpertMode()).toBe(false);
  });

  it("drops Wake-on-LAN entries without a text mac and reads the rest as texts", () => {
    localStorage.setItem("vessa.wolDevices", JSON.stringify([
      { name: "nas", mac: "00:11:22:33:44:55", broadcast: "192.0.2.255" },
      { name: "no mac" },
      { name: 5, mac: "aa:bb:cc:dd:ee:ff" },
      { mac: 12 },
      "junk",
    ]));
    expect(readWolDevices()).toEqual([
      { name: "nas", mac: "00:11:22:33:44:55", broadcast: "192.0.2.255" },
      { name: "5", mac: "aa:bb:cc:dd:ee:ff", broadcast: "" },
    ]);
  });

  it.each([
    ["vessa.wolDevices", "{not json", () => readWolDevices(), []],
    ["ks.countries", "[\"ir\", 3]", () => readCountries(), ["ir"]],
    ["ks.countries", "nope", () => readCountries(), []],
    ["ks.shareQueue", "{}", () => readShareQueue(), []],
    ["ks.shareAsked", "3", () => readShareAsked(), 3],
    ["ks.shareAsked", "3.5", () => readShareAsked(), 0],
    ["ks.shareAsked", "many", () => readShareAsked(), 0],
    ["ks.autoShare", "1", () => readAutoShare(), true],
    ["ks.autoShare", "0", () => readAutoShare(), false],
    ["ks.autoShare", "yes", () => readAutoShare(), null],
    ["ks.off", "[1]", () => readSitesOff(), {}],
    ["ks.off", "{\"general\":[\"a.example\",2]}", () => readSitesOff(), { general: ["a.example"] }],
    ["ks.list", "mine", () => readSelectedList(), "mine"],
  ] as const)("%s = %j reads as expected", (key, stored, read, expected) => {
    localStorage.setItem(key, stored);
    expect(read()).toEqual(expected);
  });

  it("defaults when nothing is stored", () => {
    expect(readAutoShare()).toBeNull();
    expect(readShareAsked()).toBe(0);
    expect(readSelectedList()).toBe("general");
    expect(readSiteLists()).toEqual([{ id: "mine", name: "", sites: [] }]);
  });

  it("keeps only the newest 50 share reports", () => {
    writeShareQueue(Array.from({ length: 60 }, (_, i) => ({ i })));
    const queue = readShareQueue<{ i: number }>();
    expect(queue).toHaveLength(50);
    expect(queue[0].i).toBe(10);
    expect(queue[49].i).toBe(59);
  });

  it("puts the list \"mine\" first when it is missing, and reads the older single list only without ks.lists", () => {
    localStorage.setItem("ks.custom", JSON.stringify(["old.example"]));
    expect(readSiteLists("My list")).toEqual([{ id: "mine", name: "My list", sites: ["old.example"] }]);
    localStorage.setItem("ks.lists", JSON.stringify([{ id: "work", name: "Work", sites: ["w.example"] }]));
    expect(readSiteLists("My list")).toEqual([
      { id: "mine", name: "My list", sites: [] },
      { id: "work", name: "Work", sites: ["w.example"] },
    ]);
    expect(localStorage.getItem("ks.custom")).toBe(JSON.stringify(["old.example"]));
  });

  it("storage that throws gives defaults and drops writes", () => {
    const refusing = {
      getItem: () => {
        throw new Error("denied");
      },
      setItem: () => {
        throw new Error("quota");
      },
    };
    vi.stubGlobal("localStorage", refusing);
    expect(readLanguagePreference()).toBe("system");
    expect(readSiteLists()).toEqual([{ id: "mine", name: "", sites: [] }]);
    expect(() => writeExpertMode(true)).not.toThrow();
    expect(readExpertMode()).toBe(false);
  });

  it("tells about changes other windows make to the watched keys only", () => {
    const changed: (string | null)[] = [];
    const stop = watchKeys(["vessa.lang", "vessa.expert"], (key) => changed.push(key));
    window.dispatchEvent(new StorageEvent("storage", { key: "vessa.lang" }));
    window.dispatchEvent(new StorageEvent("storage", { key: "ks.list" }));
    window.dispatchEvent(new StorageEvent("storage", { key: null }));
    stop();
    window.dispatchEvent(new StorageEvent("storage", { key: "vessa.expert" }));
    expect(changed).toEqual(["vessa.lang", null]);
  });
});
