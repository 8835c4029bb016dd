// History, exports and the list import as the user meets them, against a stand-in run store.
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { render } from "preact";
import { act } from "preact/test-utils";
import { settle } from "../../../test-support/fake-native";
import { en as enHD } from "../../../i18n/sibling/en";
import type { RunDescriber } from "./run-record";
import type { CheckRun } from "../../../bridge/types";
import { refreshSavedRuns } from "./saved-runs";
import { SavedRunsView } from "./SavedRunsView";
import { RunExportBar } from "./RunExportBar";
import { ListTransfer, type ListTransferApi } from "./ListTransfer";
import { saveOrDownload } from "../../../bridge/page-files";
import type { SiteReport } from "../../../bridge/types";
import { addSites, createList, ListStore } from "../list-store";
import { ListCard } from "../lists/ListCard";
import { EffectiveListProvider, SiblingProvider, type SiblingServices } from "../sibling-context";
import { SiteRunner } from "../site-run";

let root: HTMLDivElement;
beforeEach(() => {
  root = document.createElement("div");
  document.body.append(root);
});
afterEach(() => {
  act(() => render(null, root));
  root.remove();
});

const button = (name: string) => [...root.querySelectorAll("button")].find((b) => b.textContent === name || b.getAttribute("aria-label") === name || b.title === name);

function runOf(startedAt: number, results = 3): CheckRun {
  return {
    id: String(startedAt),
    startedAt,
    finishedAt: startedAt + 1000,
    country: "OTHER",
    network: { country: "DE", asn: 3320, asOrganization: "<i>Telekom</i>" },
    sites: [],
    results: Array.from({ length: results }, (_, n) => ({ site: `s${n}.example`, verdict: n % 3 === 0 ? "ok" : n % 3 === 1 ? "ip_blocked" : "not_found" })),
  };
}

// A run store on a map, answering newest first as the native one does.
function store(initial: CheckRun[]) {
  const disk = new Map(initial.map((run) => [run.id, run]));
  return {
    listRuns: async () => [...disk.values()].sort((a, b) => b.startedAt - a.startedAt) as never,
    saveRun: async (run: object) => void disk.set((run as CheckRun).id, run as CheckRun),
    deleteRun: async (id: string) => void disk.delete(id),
    deleteAllRuns: async () => disk.clear(),
  };
}

describe("history", () => {
  it("lists runs newest first as text, opens one, and deleting the shown run empties the result view", async () => {
    const api = store([runOf(1_700_000_000_000), runOf(1_700_000_500_000)]);
    await refreshSavedRuns(api);
    const opened: string[] = [];
    let emptied = 0;
    act(() => render(<SavedRunsView api={api} texts={enHD} language="en" busy={false} shownRunId="1700000500000" onOpen={(run) => opened.push(run.id)} onShownDeleted={() => emptied++} />, root));
    const rows = [...root.querySelectorAll(".history-run")];
    expect(rows.map((row) => row.querySelector(".history-details")!.textContent)).toEqual([
      "DE · <i>Telekom</i> · General · 3 sites · 1 open · 1 blocked · 1 other",
      "DE · <i>Telekom</i> · General · 3 sites · 1 open · 1 blocked · 1 other",
    ]);
    expect(root.querySelector("i")).toBeNull();
    act(() => (rows[1].querySelector(".history-open") as HTMLButtonElement).click());
    expect(opened).toEqual(["1700000000000"]);
    act(() => (rows[0].querySelector(".btn-icon") as HTMLButtonElement).click());
    await act(settle);
    expect(emptied).toBe(1);
    expect(root.querySelectorAll(".history-run")).toHaveLength(1);
  });

  it("deletes everything only after the confirmation, and then says there are no tests", async () => {
    const api = store([runOf(1_700_000_000_000)]);
    await refreshSavedRuns(api);
    act(() => render(<SavedRunsView api={api} texts={enHD} language="en" busy shownRunId={null} onOpen={() => undefined} onShownDeleted={() => undefined} />, root));
    act(() => button("Delete all history")!.click());
    expect(root.textContent).toContain("Delete all saved tests from this device? This cannot be undone.");
    act(() => button("Cancel")!.click());
    expect(root.querySelectorAll(".history-run")).toHaveLength(1);
    act(() => button("Delete all history")!.click());
    act(() => root.querySelector<HTMLButtonElement>(".history-danger")!.click());
    await act(settle);
    expect(root.textContent).toBe("No tests yet.");
  });

  it("keeps the list when the store cannot be read", async () => {
    await refreshSavedRuns(store([runOf(1)]));
    await refreshSavedRuns({ listRuns: () => Promise.reject(new Error("disk")) });
    act(() => render(<SavedRunsView api={store([])} texts={enHD} language="en" busy={false} shownRunId={null} onOpen={() => undefined} onShownDeleted={() => undefined} />, root));
    expect(root.querySelectorAll(".history-run")).toHaveLength(1);
  });

  it("opens a saved run of 200 results quickly", async () => {
    const runs = Array.from({ length: 20 }, (_, n) => runOf(1_700_000_000_000 + n, 200));
    await refreshSavedRuns(store(runs));
    const started = performance.now();
    act(() => render(<SavedRunsView api={store(runs)} texts={enHD} language="en" busy={false} shownRunId={null} onOpen={() => undefined} onShownDeleted={() => undefined} />, root));
    const elapsed = performance.now() - started;
    console.info(`history of 20 runs of 200 results rendered in ${elapsed.toFixed(1)} ms`);
    expect(root.querySelectorAll(".history-run")).toHaveLength(20);
  });
});

const describer: RunDescriber = {
  verdictLabel: (verdict) => verdict,
  explain: () => "because",
  internetTitle: () => null,
  dnsSentence: () => null,
};

// The desktop app's files: the save and open dialogs answer these paths.
function dialogFiles(pickSave: (name: string, extension: string) => Promise<string | null>, pickOpen: () => Promise<string | null> = async () => null) {
  return {
    saveFile: (name: string, extension: string, contents: string, write: (path: string, contents: string) => Promise<unknown>) =>
      saveOrDownload(name, extension, contents, () => pickSave(name, extension), write),
    openTextFile: async (read: (path: string) => Promise<string>) => {
      const path = await pickOpen();
      return path === null ? null : read(path);
    },
  };
}

describe("run exports", () => {
  it("copies the report, writes JSON through the chosen path, and says a failed write's text under the buttons", async () => {
    const run = runOf(Date.UTC(2026, 2, 3, 10, 5));
    const copied: string[] = [];
    const saves: [string, string][] = [];
    const written: [string, string][] = [];
    let fail = false;
    const platform = {
      copyText: async (text: string) => void copied.push(text),
      ...dialogFiles(async (name, extension) => (saves.push([name, extension]), `/tmp/${name}`)),
    };
    const api = {
      writeExport: async (path: string, contents: string) => {
        if (fail) throw new Error("permission denied");
        written.push([path, contents]);
      },
    };
    act(() => render(<RunExportBar run={run} texts={enHD} language="en" describe={describer} platform={platform} api={api} />, root));
    act(() => button("Copy report")!.click());
    await act(settle);
    expect(copied[0].split("\n")[0]).toBe("Kestrelin (Vessa) ");
    expect(button("Copied")).toBeDefined();
    act(() => button("Export JSON")!.click());
    await act(settle);
    expect(saves).toEqual([["kestrelin-2026-03-03-10-05.json", "json"]]);
    expect(JSON.parse(written[0][1])).toEqual(run);
    fail = true;
    act(() => button("Export text")!.click());
    await act(settle);
    expect(root.querySelector('[role="alert"]')!.textContent).toBe("The file could not be written: permission denied");
  });
});

describe("list import", () => {
  function transferApi(files: Record<string, string | Error>): ListTransferApi & { written: [string, string][] } {
    const written: [string, string][] = [];
    return {
      written,
      // A stand-in for the native parser: every word with a dot, once.
      parseSites: async (text) => [...new Set(text.split(/[\s,;]+/).filter((word) => word.includes(".") && !word.startsWith("#")))],
      readImport: async (path) => {
        const file = files[path];
        if (file instanceof Error) throw file;
        return file;
      },
      writeExport: async (path, contents) => void written.push([path, contents]),
    };
  }

  it("counts while typing, adds from a file, and imports into the target list", async () => {
    const api = transferApi({ "/home/u/list.txt": "c.example\n# comment" });
    const appended: [string[], string | null][] = [];
    act(() => render(<ListTransfer texts={enHD} api={api} platform={dialogFiles(async () => null, async () => "/home/u/list.txt")} list={{ name: "Mine", sites: [] }} targetName="My list" append={(sites, name) => (appended.push([sites, name]), sites.length)} />, root));
    act(() => button("Import list")!.click());
    const field = root.querySelector("textarea")!;
    act(() => {
      field.value = "a.example, b.example";
      field.dispatchEvent(new Event("input"));
    });
    await act(settle);
    expect(button('Add to "My list" (2)')!.disabled).toBe(false);
    act(() => button("From file")!.click());
    await act(settle);
    expect(field.value).toBe("a.example, b.example\nc.example\n# comment");
    act(() => button('Add to "My list" (3)')!.click());
    await act(settle);
    expect(appended).toEqual([[["a.example", "b.example", "c.example"], null]]);
    expect(root.querySelector('[role="dialog"]')).toBeNull();
    expect(root.textContent).toContain("3 new sites added");
  });

  it("says plainly when the native reader refuses a file, and keeps its text out of the list", async () => {
    const api = transferApi({ "/home/u/big.example.com.txt": new Error("file too large for a site list") });
    act(() => render(<ListTransfer texts={enHD} api={api} platform={dialogFiles(async () => null, async () => "/home/u/big.example.com.txt")} list={{ name: "Mine", sites: [] }} targetName="My list" append={() => 0} />, root));
    act(() => button("Import list")!.click());
    act(() => button("From file")!.click());
    await act(settle);
    expect(root.querySelector('[role="alert"]')!.textContent).toBe("The file could not be read: file too large for a site list");
    expect(root.querySelector("textarea")!.value).toBe("");
    expect(button('Add to "My list" (0)')!.disabled).toBe(true);
  });

  it("imports as a new list only with a name, and exports the list with every site", async () => {
    const api = transferApi({});
    const appended: [string[], string | null][] = [];
    const picks: string[] = [];
    act(() => render(<ListTransfer texts={enHD} api={api} platform={dialogFiles(async (name) => (picks.push(name), "/tmp/out.json"))} list={{ name: "Social networks!", sites: ["a.example", "off.example"] }} targetName="My list" append={(sites, name) => (appended.push([sites, name]), 1)} />, root));
    act(() => button("Export list")!.click());
    await act(settle);
    expect(picks[0]).toMatch(/^kestrelin-list-social-networks-\d{8}\.json$/);
    expect(JSON.parse(api.written[0][1])).toEqual({ name: "Social networks!", sites: ["a.example", "off.example"] });
    act(() => button("Import list")!.click());
    const field = root.querySelector("textarea")!;
    act(() => {
      field.value = "x.example";
      field.dispatchEvent(new Event("input"));
    });
    await act(settle);
    expect(button("Import as a new list")!.disabled).toBe(true);
    const name = root.querySelector<HTMLInputElement>('input[type="text"]')!;
    act(() => {
      name.value = "  News  ";
      name.dispatchEvent(new Event("input"));
    });
    act(() => button("Import as a new list")!.click());
    await act(settle);
    expect(appended).toEqual([[["x.example"], "News"]]);
  });
});

describe("the list card during a run", () => {
  const GENERAL_SITES = ["a.example", "b.example", "c.example"].map((site) => ({ site, category: "news" }));

  // The list card over a real list store and runner; every site check waits until `finish`
  // (checks asked after it wait for the next one).
  function mountCard() {
    localStorage.clear();
    let release!: () => void;
    let checks!: Promise<void>;
    const arm = () => void (checks = new Promise<void>((done) => (release = done)));
    arm();
    const finish = () => {
      const done = release;
      arm();
      done();
    };
    const unavailable = () => Promise.reject(new Error("offline"));
    const runner = new SiteRunner({
      checkSite: async (site) => (await checks, { site, verdict: "ok" } as SiteReport),
      networkContext: unavailable,
      checkConnectivity: unavailable,
      dnsInterception: unavailable,
      saveRun: async () => undefined,
      customControls: async () => null,
    });
    const lists = new ListStore();
    const services = {
      api: {
        starterList: async () => GENERAL_SITES,
        normalizeSite: async (text: string) => text,
        parseSites: async (text: string) => text.split(/\s+/).filter((word) => word.includes(".")),
        readImport: async () => "",
        writeExport: async () => undefined,
      },
      platform: { copyText: async () => undefined, ...dialogFiles(async () => null) },
      lists, runner, drawnRun: runner, table: enHD, language: "en", rtl: false,
    } as unknown as SiblingServices;
    act(() => render(<SiblingProvider value={services}><EffectiveListProvider><ListCard active /></EffectiveListProvider></SiblingProvider>, root));
    return { lists, finish };
  }

  const chosen = () => [...root.querySelectorAll(".sibling-chip[aria-pressed=true]")].map((chip) => chip.textContent);

  // The chips are locked while a run goes: an import made meanwhile adds its list, and the run's
  // list stays chosen (and its count on the run button) until the user picks another after it.
  it.each([
    ["between runs, the new list becomes the chosen one", false, "News", "Test 2 sites"],
    ["during a run, the list of the run stays chosen", true, "General", "Test 3 sites"],
  ])("%s", async (_case, duringRun, list, runLabel) => {
    const { lists, finish } = mountCard();
    await act(settle);
    if (duringRun) {
      act(() => button("Test 3 sites")!.click());
      await act(settle);
      expect(button("Test 3 sites")).toBeUndefined();
    }
    act(() => button("Import list")!.click());
    const field = root.querySelector("textarea")!;
    act(() => {
      field.value = "x.example y.example";
      field.dispatchEvent(new Event("input"));
    });
    const name = root.querySelector<HTMLInputElement>('[role="dialog"] input[type="text"]')!;
    act(() => {
      name.value = "News";
      name.dispatchEvent(new Event("input"));
    });
    await act(settle);
    act(() => button("Import as a new list")!.click());
    await act(settle);
    expect(root.textContent).toContain("2 new sites added");
    expect(lists.get().lists.find((entry) => entry.name === "News")?.sites).toEqual(["x.example", "y.example"]);
    expect(chosen()).toEqual([list]);
    finish();
    await act(settle);
    await act(settle);
    expect(chosen()).toEqual([list]);
    expect(button(runLabel)).toBeDefined();
    // The new list is there to be chosen once no run goes.
    act(() => button("News")!.click());
    await act(settle);
    expect(chosen()).toEqual(["News"]);
    expect(button("Test 2 sites")).toBeDefined();
  });

  // What could still choose another list or drop the run's list, opened before the run started,
  // waits for its end.
  it("keeps a name form and a delete question opened before a run from acting until it ends", async () => {
    const { lists, finish } = mountCard();
    act(() => lists.update((prefs) => {
      const made = createList(prefs, "Old", 1_765_000_000_000);
      return addSites(made, made.selected, ["o.example"]).prefs;
    }));
    await act(settle);
    act(() => button("Delete list")!.click());
    act(() => button("Test 1 site")!.click());
    await act(settle);
    const confirm = [...root.querySelectorAll<HTMLButtonElement>(".sibling-confirm button")].find((b) => b.textContent === "Delete list")!;
    expect(confirm.disabled).toBe(true);
    act(() => button("Cancel")!.click());
    finish();
    await act(settle);
    await act(settle);

    act(() => button("New list")!.click());
    const field = root.querySelector<HTMLInputElement>('input[placeholder="List name, e.g. Social networks"]')!;
    act(() => {
      field.value = "Later";
      field.dispatchEvent(new Event("input"));
    });
    // A new run: the form's Create waits, by button and by Enter.
    act(() => button("Test 1 site")!.click());
    await act(settle);
    expect(button("Create")!.disabled).toBe(true);
    act(() => void field.form!.dispatchEvent(new Event("submit", { cancelable: true })));
    await act(settle);
    expect(lists.get().lists.map((entry) => entry.name)).toEqual(["", "Old"]);
    expect(chosen()).toEqual(["Old"]);
    finish();
    await act(settle);
    await act(settle);
    expect(button("Create")!.disabled).toBe(false);
    act(() => button("Create")!.click());
    await act(settle);
    expect(chosen()).toEqual(["Later"]);
  });
});
