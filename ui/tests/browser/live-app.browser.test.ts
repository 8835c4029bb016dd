// The views against the real program without a display, in the test namespace: no stand-in
// native side. The built-in targets are public hosts that the namespace cannot reach, so the
// engine reports them down and logs packet-loss incidents; a custom target on loopback answers.
import { beforeAll, beforeEach, describe, expect, it } from "vitest";
import { readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import type { Page } from "playwright-core";
import { recordCalls } from "./call-recorder";
import { useLiveProgram } from "./program";

const program = process.env.VESSA_BIN;

type Call = { command: string; args: Record<string, unknown>; at: number };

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
    await expect.poll(() => card.textContent(), { timeout: 20_000 }).toMatch(/Online|Degraded|Down/);
    await expect.poll(() => page.getByTestId("score-value").textContent(), { timeout: 20_000 }).toMatch(/^\d+$/);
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
    await expect.poll(async () => Number((await badge.count()) ? await badge.textContent() : 0), { timeout: 30_000 }).toBeGreaterThan(0);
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
    await expect.poll(async () => (await entries()).some((e) => e.timestampMs < Date.now() - 3_000), { timeout: 30_000 }).toBe(true);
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
    await page.getByRole("listitem", { name: "Loopback" }).waitFor({ timeout: 20_000 });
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
      await expect.poll(() => others[0].locator(".jitter-line").textContent(), { timeout: 20_000 }).toMatch(/Verlust/);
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

  it.each(["widget", "overlay", "popover"])("the %s window shows live values", async (label) => {
    const page = await open(label, label === "overlay" ? 300 : 280, label === "overlay" ? 136 : 200);
    if (label === "overlay") await page.mouse.move(20, 20);
    // A score in figures means a metrics event arrived; before it the view shows a dash.
    await expect.poll(() => page.locator(".score-block-value, .overlay-score").first().textContent(), { timeout: 20_000 }).toMatch(/^\d+$/);
    if (label !== "overlay") {
      expect(await page.getByRole("group", { name: "Router" }).count()).toBe(1);
      await expect.poll(() => page.locator(".jitter-line").textContent()).toMatch(/jitter \d+\.\d ms · loss \d+\.\d %/);
    }
    await page.close();
  });
});
