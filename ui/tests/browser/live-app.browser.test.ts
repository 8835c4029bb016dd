// The views against the real program without a display, in the test namespace: no stand-in
// native side. The built-in targets are public hosts that the namespace cannot reach, so the
// engine reports them down and logs packet-loss incidents; a custom target on loopback answers.
import { beforeAll, beforeEach, describe, expect, it } from "vitest";
import { readdirSync, readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import type { Download, Page } from "playwright-core";
import { dashboardTable } from "../../src/i18n/dashboard-texts";
import { recordCalls } from "./call-recorder";
import { useLiveProgram, type LiveProgram } from "./program";

const program = process.env.VESSA_BIN;

type Call = { command: string; args: Record<string, unknown>; at: number };
type Bridge = { invoke(command: string, args?: object): Promise<unknown>; build?: unknown };

// The project's version, as the build gives it to the program.
const VERSION = /project\(vessa VERSION (\S+)/.exec(readFileSync(join(dirname(fileURLToPath(import.meta.url)), "..", "..", "..", "CMakeLists.txt"), "utf8"))![1];

// A run of the site-blocking panel as the run store keeps it: 15 December 2025, 05:30 UTC.
const SAVED_RUN = {
  id: "1765776600000", app: "vessa", startedAt: 1_765_776_600_000, finishedAt: 1_765_776_660_000, appVersion: VERSION, country: "OTHER",
  listName: "General", network: { country: "DE", asn: 3320, asOrganization: "Lab Telekom" }, connectivity: null, dns: null,
  sites: [{ site: "healthy.example", category: "social" }, { site: "blocked.example", category: "social" }],
  results: [{ site: "healthy.example", verdict: "ok", ms: 120 }, { site: "blocked.example", verdict: "ip_blocked", ms: 5000 }],
};

// The dashboard of the live program with the site-blocking panel open on its Test tab: the first
// use accepted and automatic sharing declined, so that no question covers it.
async function openLiveSibling(live: LiveProgram, options: { width?: number; height?: number; language?: string } = {}): Promise<Page> {
  const page = await live.browser().newPage();
  await page.setViewportSize({ width: options.width ?? 1320, height: options.height ?? 860 });
  await page.emulateMedia({ reducedMotion: "reduce" });
  await page.addInitScript((language) => {
    localStorage.setItem("ks.accepted", "1");
    localStorage.setItem("ks.autoShare", "0");
    if (language) localStorage.setItem("vessa.lang", language);
    else localStorage.removeItem("vessa.lang");
  }, options.language ?? "");
  await page.goto(live.running().urlFor("main"));
  await page.waitForSelector("#root > .root-frame");
  await page.getByRole("button", { name: "Kestrelin", exact: true }).click();
  await page.getByRole("tablist").waitFor();
  return page;
}

const saveRun = (page: Page) =>
  page.evaluate((run) => (window as unknown as { __VESSA__: Bridge }).__VESSA__.invoke("save_run", { id: run.id, run }), SAVED_RUN);

async function downloaded(page: Page, click: () => Promise<void>): Promise<{ name: string; text: string }> {
  const [download] = await Promise.all([page.waitForEvent("download"), click()]) as [Download, void];
  const path = await download.path();
  return { name: download.suggestedFilename(), text: readFileSync(path, "utf8") };
}

describe.skipIf(!program)("the views on the live program", () => {
  const live = useLiveProgram(program!);

  // Whether this build of the program answers the live monitor's commands; the views' live tests
  // need them.
  let engine = false;

  beforeAll(async () => {
    const page = await live.browser().newPage();
    await page.goto(live.running().urlFor("main"));
    engine = await page.evaluate(() =>
      (window as unknown as { __VESSA__: { invoke(c: string, a: object): Promise<unknown> } }).__VESSA__
        .invoke("get_history", { targetId: "wan", range: "1m" })
        .then(() => true, (error: unknown) => !(typeof error === "string" && error.endsWith("not found"))),
    );
    await page.close();
  });

  beforeEach((context) => {
    if (!engine) context.skip();
  });

  async function open(label: string, width = 1320, height = 860): Promise<Page> {
    if (!engine) throw new Error("the program does not answer get_history");
    const page = await live.browser().newPage();
    await page.setViewportSize({ width, height });
    await page.emulateMedia({ reducedMotion: "reduce" });
    await page.addInitScript(recordCalls);
    await page.goto(live.running().urlFor(label));
    await page.waitForSelector("#root > .root-frame");
    return page;
  }

  const calls = (page: Page): Promise<Call[]> => page.evaluate(() => (window as unknown as { __vessaCalls: Call[] }).__vessaCalls);
  const invoke = (page: Page, command: string, args: Record<string, unknown> = {}) =>
    page.evaluate(
      ([c, a]) => (window as unknown as { __VESSA__: { invoke(c: string, a: object): Promise<unknown> } }).__VESSA__.invoke(c as string, a as object),
      [command, args] as const,
    );

  it("fills the dashboard from live metrics and polls the range's commands", async () => {
    const page = await open("main");
    // The reliability card's status chip appears only once a metrics event carried a reading.
    const card = page.getByRole("region", { name: "Reliability & Jitter" });
    await expect.poll(() => card.textContent()).toMatch(/Online|Degraded|Down/);
    await expect.poll(() => page.getByTestId("score-value").textContent()).toMatch(/^\d+$/);
    const before = (await calls(page)).length;
    await page.getByRole("radio", { name: "24 hours" }).click();
    await expect
      .poll(async () => (await calls(page)).slice(before).filter((c) => c.args.range === "24h").map((c) => `${c.command}:${c.args.targetId}`).sort())
      .toEqual(["get_history:gateway", "get_history:wan", "get_history:wan", "get_range_score:wan"]);
    await page.close();
  });

  it("asks for the app status at start, and the updater finds nothing in a build without an update service", async () => {
    const page = await open("main");
    await expect.poll(async () => (await calls(page)).map((c) => c.command)).toContain("get_app_status");
    expect(await invoke(page, "plugin:updater|check")).toBeNull();
    const unknown = await page.evaluate(() =>
      (window as unknown as { __VESSA__: { invoke(c: string, a: object): Promise<unknown> } }).__VESSA__
        .invoke("plugin:updater|install", {})
        .then(() => "answered", (error: unknown) => error),
    );
    expect(unknown).toBe("Command plugin:updater|install not found");
    await page.close();
  });

  it("a hidden page stops polling and listening, and starts again at once when shown", async () => {
    const page = await open("main");
    await page.getByRole("radio", { name: "1 min" }).click();
    await expect.poll(async () => (await calls(page)).filter((c) => c.args.range === "1m").length).toBeGreaterThanOrEqual(4);
    await page.evaluate(() => (window as unknown as { __vessaSetHidden(h: boolean): void }).__vessaSetHidden(true));
    const hiddenAt = (await calls(page)).length;
    // Three poll intervals of the 1 min range pass without a history, score or incident call.
    await page.waitForTimeout(6_500);
    const whileHidden = (await calls(page)).slice(hiddenAt).map((c) => c.command);
    expect(whileHidden.filter((c) => ["get_history", "get_range_score", "get_incidents"].includes(c))).toEqual([]);
    await page.evaluate(() => (window as unknown as { __vessaSetHidden(h: boolean): void }).__vessaSetHidden(false));
    await expect.poll(async () => (await calls(page)).slice(hiddenAt).filter((c) => c.command === "get_history").length).toBeGreaterThanOrEqual(3);
    await page.close();
  });

  it("logs incidents of unreachable targets and exports them through the save dialog", async () => {
    const page = await open("main");
    const badge = page.getByTestId("incident-count");
    await expect.poll(async () => Number((await badge.count()) ? await badge.textContent() : 0)).toBeGreaterThan(0);
    await page.getByRole("button", { name: "Incident Log" }).click();
    const drawer = page.getByRole("dialog", { name: "Incident Log" });
    await expect.poll(() => drawer.getByRole("row").count()).toBeGreaterThan(1);
    expect(await drawer.textContent()).toContain("Packet Loss");
    await drawer.getByRole("button", { name: "Export CSV Log" }).click();
    await expect.poll(() => readdirSync(live.running().saveDir).filter((name) => /^vessa-incidents-\d{4}(-\d\d){5}\.csv$/.test(name)).length).toBe(1);
    const [file] = readdirSync(live.running().saveDir);
    // The file shows up as the write begins: its lines follow.
    await expect.poll(() => readFileSync(join(live.running().saveDir, file), "utf8").split("\n")[0]).toBe("timestamp_ms,target,kind,detail");
    // Clearing takes a second click. The targets stay down, so the next tick may log them again at
    // once: what must go is every entry from before the clear.
    type Entry = { timestampMs: number };
    const entries = async () => (await invoke(page, "get_incidents")) as Entry[];
    await expect.poll(async () => (await entries()).some((e) => e.timestampMs < Date.now() - 3_000)).toBe(true);
    const clear = drawer.getByRole("button", { name: /^Clear$/ });
    await clear.click();
    const clearedAt = Date.now();
    await drawer.getByRole("button", { name: "Confirm Clear" }).click();
    await expect.poll(async () => (await entries()).filter((e) => e.timestampMs < clearedAt - 2_000).length).toBe(0);
    await expect
      .poll(async () => [(await drawer.textContent())?.match(/(\d+) recorded events?/)?.[1], String((await entries()).length)])
      .toSatisfy(([shown, held]) => shown === held);
    await page.keyboard.press("Escape");
    await page.close();
  });

  it("a settings save keeps a widget change made in another window meanwhile", async () => {
    const page = await open("main");
    await page.getByRole("button", { name: "Settings" }).click();
    const drawer = page.getByRole("dialog", { name: "Settings" });
    await drawer.getByRole("button", { name: "Games" }).click();
    // Another window pins the widget off and points the overlay at the router while the panel is open.
    const settings = (await invoke(page, "get_settings")) as { widget: Record<string, unknown>; overlay: Record<string, unknown> };
    await invoke(page, "update_widget_settings", { widget: { ...settings.widget, pinned: false } });
    await invoke(page, "update_overlay_settings", { overlay: { ...settings.overlay, targetId: "gateway" } });
    await drawer.getByRole("textbox", { name: "Name (e.g. Home Server)" }).fill("Loopback");
    await drawer.getByRole("textbox", { name: /^Host or IP/ }).fill("127.0.0.1");
    await drawer.getByRole("button", { name: "Add Target" }).click();
    await drawer.getByRole("textbox", { name: "Name (e.g. Home Server)" }).fill("Cloudflare");
    await drawer.getByRole("textbox", { name: /^Host or IP/ }).fill("127.0.0.2");
    await drawer.getByRole("button", { name: "Add Target" }).click();
    await drawer.getByRole("button", { name: "Save Settings" }).click();
    await drawer.waitFor({ state: "hidden" });
    const saved = (await invoke(page, "get_settings")) as {
      widget: { pinned: boolean }; overlay: { targetId: string }; hiddenGroups: string[]; customTargets: { id: string }[];
    };
    expect(saved.widget.pinned).toBe(false);
    expect(saved.overlay.targetId).toBe("gateway");
    expect(saved.hiddenGroups).toEqual(["Games"]);
    // "Cloudflare" would have the built-in target's id; the new one gets its own.
    expect(saved.customTargets.map((t) => t.id)).toEqual(["loopback", "cloudflare-2"]);
    await page.getByRole("listitem", { name: "Loopback" }).waitFor();
    await page.close();
  });

  it("a language chosen in the main window's settings reaches the floating windows at once, and the tray texts follow", async () => {
    const main = await open("main");
    const others = [await open("widget", 280, 200), await open("overlay", 300, 136), await open("popover", 280, 200)];
    try {
      await main.getByRole("button", { name: "Settings" }).click();
      await main.getByRole("dialog", { name: "Settings" }).getByRole("combobox", { name: "Language" }).selectOption("de");
      for (const page of others) {
        await expect.poll(() => page.evaluate(() => document.documentElement.lang)).toBe("de");
      }
      // The widget's line of figures reads German without a reload.
      await expect.poll(() => others[0].locator(".jitter-line").textContent()).toMatch(/Verlust/);
      const trayQuit = async () => {
        const sent = (await calls(main)).filter((call) => call.command === "set_tray_texts").at(-1);
        return (sent?.args.texts as { quit?: string } | undefined)?.quit;
      };
      await expect.poll(trayQuit).toBe("Beenden");
      expect((await calls(others[0])).some((call) => call.command === "set_tray_texts")).toBe(false);
    } finally {
      // The profile's storage outlives the pages: the next test starts in English.
      await main.evaluate(() => localStorage.removeItem("vessa.lang"));
      for (const page of [main, ...others]) await page.close();
    }
  });

  it("the page takes the version and the maker's site from the program's build", async () => {
    const page = await open("main");
    expect(await page.evaluate(() => (window as unknown as { __VESSA__: Bridge }).__VESSA__.build))
      .toEqual({ version: VERSION, makerOrigin: "https://tavrin.lab.test" });
    expect(await page.locator(".dash-version").textContent()).toBe(`v${VERSION}`);
    await page.close();
    const panel = await openLiveSibling(live);
    await panel.getByRole("tab", { name: "Safety & help" }).click();
    expect(await panel.locator(".sibling-footer").textContent()).toBe(`Kestrelin (Vessa) ${VERSION} · tavrin.lab.test`);
    await panel.close();
  });

  it("names the Public WAN's address once in the reliability card", async () => {
    const page = await open("main");
    const card = page.getByRole("region", { name: "Reliability & Jitter" });
    await expect.poll(() => card.textContent()).toMatch(/Online|Degraded|Down/);
    const note = (await card.locator(".card-note").textContent()) ?? "";
    expect(note.match(/1\.1\.1\.1/g)).toHaveLength(1);
    expect(note).toContain("Public WAN (1.1.1.1)");
    await page.close();
  });

  it("in right-to-left languages each reading of the responsiveness card stands under its own part of the path", async () => {
    const page = await open("main");
    await page.evaluate(() => localStorage.setItem("vessa.lang", "ar"));
    await page.reload();
    await page.waitForSelector("#root > .root-frame");
    try {
      expect(await page.evaluate(() => document.documentElement.dir)).toBe("rtl");
      // The path runs left to right: this device, the router, the internet. The router's column
      // is the left one, under the path's first segment.
      const centres = await page.evaluate(() => {
        const centre = (element: Element) => {
          const box = element.getBoundingClientRect();
          return box.left + box.width / 2;
        };
        const nodes = [...document.querySelectorAll(".hop-path .hop-node")].map(centre);
        const columns = [...document.querySelectorAll(".hop-column")].map(centre);
        return { nodes, columns };
      });
      expect(centres.columns).toHaveLength(2);
      expect(centres.columns[0]).toBeLessThan(centres.columns[1]);
      expect(centres.columns[0]).toBeLessThan(centres.nodes[2]);
      expect(centres.columns[1]).toBeGreaterThan(centres.nodes[1]);
    } finally {
      await page.evaluate(() => localStorage.removeItem("vessa.lang"));
      await page.close();
    }
  });

  it.each([
    [1320, 860],
    [380, 560],
  ])("choosing languages one after another in Settings leaves nothing scrolled at %d×%d", async (width, height) => {
    const page = await open("main", width, height);
    // As a user sees it: the drawer slides in and out.
    await page.emulateMedia({ reducedMotion: "no-preference" });
    // The page itself never scrolls (the dashboard scrolls inside its grid), and nothing is left
    // scrolled: a page that can scroll as a whole is scrolled by whatever brings something into view.
    const scrolled = () => page.evaluate(() => [document.scrollingElement!, ...document.querySelectorAll("*")]
      .filter((element) => element.scrollTop !== 0 || element.scrollLeft !== 0)
      .map((element) => `${element.tagName.toLowerCase()}.${element.className}: ${element.scrollTop},${element.scrollLeft}`));
    const pageScroll = () => page.evaluate(() => document.scrollingElement!.scrollHeight - document.scrollingElement!.clientHeight);
    try {
      for (const code of ["de", "ar", "zh", "ru", "fa", "en"]) {
        const table = dashboardTable((await page.evaluate(() => document.documentElement.lang)) as "en");
        expect(await pageScroll(), code).toBeLessThanOrEqual(0);
        await page.getByRole("button", { name: table.settings, exact: true }).first().click();
        const drawer = page.locator(".drawer-open .drawer-panel");
        await drawer.waitFor();
        const select = drawer.locator("select").first();
        await select.click();
        await page.keyboard.press("Escape");
        await select.selectOption(code);
        await expect.poll(() => page.evaluate(() => document.documentElement.lang)).toBe(code);
        await drawer.locator(".save-button").click();
        await page.locator(".drawer-open").waitFor({ state: "detached" });
        await page.keyboard.press("Escape");
        // The slide out has ended: nothing but endless animations (a spinner) is left running, on a
        // busy machine too.
        await page.waitForFunction(() => document.getAnimations().every((animation) => animation.effect?.getComputedTiming().endTime === Infinity));
        expect(await scrolled(), code).toEqual([]);
        expect(await page.evaluate(() => document.querySelector(".dash-header")!.getBoundingClientRect().top), code).toBe(0);
      }
    } finally {
      await page.evaluate(() => localStorage.removeItem("vessa.lang"));
      await page.close();
    }
  });

  it.each(["widget", "overlay", "popover"])("the %s window shows live values", async (label) => {
    const page = await open(label, label === "overlay" ? 300 : 280, label === "overlay" ? 136 : 200);
    if (label === "overlay") await page.mouse.move(20, 20);
    // A score in figures means a metrics event arrived; before it the view shows a dash.
    await expect.poll(() => page.locator(".score-block-value, .overlay-score").first().textContent()).toMatch(/^\d+$/);
    if (label !== "overlay") {
      expect(await page.getByRole("group", { name: "Router" }).count()).toBe(1);
      await expect.poll(() => page.locator(".jitter-line").textContent()).toMatch(/jitter \d+\.\d ms · loss \d+\.\d %/);
    }
    await page.close();
  });
});

describe.skipIf(!program)("a browser tab of the program without a folder for saved files", () => {
  const live = useLiveProgram(program!, { VESSA_HEADLESS_SAVE_DIR: "" });

  it("exports a saved run and a site list through the browser's download, and imports a list from a file", async () => {
    const page = await openLiveSibling(live);
    await saveRun(page);
    // The History list is read when the panel is built.
    await page.reload();
    await page.getByRole("button", { name: "Kestrelin", exact: true }).click();
    await page.getByRole("tab", { name: "History" }).click();
    await page.getByRole("button", { name: /^Open: / }).click();
    await page.getByText("Test of ").waitFor();

    const text = await downloaded(page, () => page.getByRole("button", { name: "Export text" }).click());
    expect(text.name).toBe("vessa-kestrelin-2025-12-15-05-30.txt");
    expect(text.text.split("\n").slice(0, 2)).toEqual([`Kestrelin (Vessa) ${VERSION}`, "2025-12-15 05:30 UTC"]);
    const json = await downloaded(page, () => page.getByRole("button", { name: "Export JSON" }).click());
    expect(json.name).toBe("vessa-kestrelin-2025-12-15-05-30.json");
    expect(JSON.parse(json.text)).toMatchObject({ id: SAVED_RUN.id, results: SAVED_RUN.results });

    const list = await downloaded(page, () => page.getByRole("button", { name: "Export list" }).click());
    expect(list.name).toMatch(/^vessa-kestrelin-list-general-\d{8}\.json$/);
    const exported = JSON.parse(list.text) as { name: string; sites: string[] };
    expect(exported.name).toBe("General");
    expect(exported.sites.length).toBeGreaterThan(0);

    await page.getByRole("button", { name: "Import list" }).click();
    const dialog = page.getByRole("dialog", { name: "Import a site list" });
    const [chooser] = await Promise.all([page.waitForEvent("filechooser"), dialog.getByRole("button", { name: "From file" }).click()]);
    await chooser.setFiles({ name: "list.txt", mimeType: "text/plain", buffer: Buffer.from("first.example\nsecond.example\n") });
    await expect.poll(() => dialog.getByRole("textbox", { name: "Import a site list" }).inputValue()).toBe("first.example\nsecond.example\n");
    await dialog.getByRole("button", { name: 'Add to "My list" (2)' }).waitFor();
    // A file over the site-list limit is refused, unread.
    const [again] = await Promise.all([page.waitForEvent("filechooser"), dialog.getByRole("button", { name: "From file" }).click()]);
    await again.setFiles({ name: "huge.txt", mimeType: "text/plain", buffer: Buffer.alloc(1_000_001, "a") });
    await dialog.getByRole("alert").getByText("The file could not be read: file too large for a site list").waitFor();
    await page.close();
  });
});

describe.skipIf(!program)("a browser tab of the program whose folder for saved files is not there", () => {
  const live = useLiveProgram(program!, { VESSA_HEADLESS_SAVE_DIR: "/nonexistent/vessa-saved" });

  it("says so in a sentence, not in the system's words", async () => {
    const page = await openLiveSibling(live);
    await page.getByRole("button", { name: "Export list" }).click();
    await page.getByText("Vessa’s folder for saved files (VESSA_HEADLESS_SAVE_DIR) does not exist.").waitFor();
    expect(await page.locator(".sibling-panel").textContent()).not.toContain("No such file");
    await page.close();
  });
});
