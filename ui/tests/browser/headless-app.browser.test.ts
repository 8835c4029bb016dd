// The page served by the real program without a display: its bridge reaches the native
// dispatcher, and every window label gets its root view. Needs VESSA_BIN (the program) and runs
// inside the test namespace; skipped without it.
import { describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { useLiveProgram } from "./program";
import { PAGE_WAIT_MS } from "./chromium";

const program = process.env.VESSA_BIN;

describe.skipIf(!program)("the page served by the program without a display", () => {
  const live = useLiveProgram(program!);

  const urlFor = (label: string) => live.running().urlFor(label);

  async function open(label: string): Promise<Page> {
    const page = await live.browser().newPage();
    await page.goto(urlFor(label));
    await page.waitForSelector("#root > .root-frame");
    return page;
  }

  it("calls a command and an unknown command through the page's bridge", async () => {
    const page = await open("main");
    const answers = await page.evaluate(async () => {
      const bridge = (window as unknown as { __VESSA__: { invoke(c: string, a?: object): Promise<unknown> } }).__VESSA__;
      const mode = await bridge.invoke("get_ping_mode");
      const unknown = await bridge.invoke("get_ping_mode ").then(
        () => "answered",
        (error: unknown) => error,
      );
      return { mode, unknown };
    });
    expect(typeof answers.mode).toBe("string");
    expect(answers.unknown).toBe("Command get_ping_mode  not found");
    await page.close();
  });

  it.each([
    ["main", "dashboard", false],
    ["overlay", "overlay", true],
    ["widget", "widget", true],
    ["popover", "popover", true],
    ["game-server-ping", "game-server-ping", false],
    ["elsewhere", "dashboard", false],
  ])("label %s shows the %s root", async (label, root, overlayMode) => {
    const page = await open(label);
    expect(await page.getAttribute("#root > .root-frame", "data-root")).toBe(root);
    expect(await page.evaluate(() => document.documentElement.classList.contains("overlay-mode"))).toBe(overlayMode);
    expect(await page.evaluate(() => document.querySelector("[data-notice]"))).toBeNull();
    await page.close();
  });

  it("opens Game Ping and Mini in tabs of their own that show those views", async () => {
    const page = await open("main");
    for (const [button, root] of [["Game Ping", "game-server-ping"], ["Mini", "widget"]]) {
      const opened = page.context().waitForEvent("page");
      await page.getByRole("button", { name: button }).click();
      const tab = await opened;
      await tab.waitForSelector("#root > .root-frame");
      expect(await tab.getAttribute("#root > .root-frame", "data-root")).toBe(root);
      expect(new URL(tab.url()).searchParams.get("token")).toBe(live.running().url.searchParams.get("token"));
      await tab.close();
    }
    await page.close();
  });
});

describe.skipIf(!program)("the main page opened again after Mini", () => {
  const live = useLiveProgram(program!);
  const shots = process.env.VESSA_SCREENSHOTS;

  // The start-up splash covers the page and takes every click until it has played; it plays in
  // about 4.5 s and at most about 10 s without metrics. The wait is only a backstop.
  const SPLASH_GONE_MS = PAGE_WAIT_MS;

  const mainIsVisible = (page: Page) =>
    page.evaluate(() => (window as unknown as { __VESSA__: { invoke(c: string): Promise<unknown> } }).__VESSA__.invoke("plugin:window|is_visible"));

  // The splash has gone and the page answers a click: Settings opens its panel, and closes again.
  async function takesClicks(page: Page, shot?: string): Promise<void> {
    await page.waitForSelector("#root > .root-frame");
    await page.locator("canvas.splash").waitFor({ state: "detached", timeout: SPLASH_GONE_MS });
    if (shot && shots) await page.screenshot({ path: `${shots}/${shot}.png` });
    await page.getByRole("button", { name: "Settings" }).click();
    const panel = page.getByRole("dialog", { name: "Settings" });
    await panel.waitFor();
    await page.keyboard.press("Escape");
    await panel.waitFor({ state: "hidden" });
  }

  // Mini opens the widget's tab (or goes back to it) and hides the main window.
  async function pressMini(page: Page): Promise<void> {
    await page.getByRole("button", { name: "Mini" }).click();
    await expect.poll(() => mainIsVisible(page)).toBe(false);
  }

  it("plays the splash and takes clicks when reloaded or opened at its address again", async () => {
    const main = await live.browser().newPage();
    await main.setViewportSize({ width: 1320, height: 860 });
    await main.goto(live.running().urlFor("main"));
    await takesClicks(main);

    await pressMini(main);
    await main.reload();
    await takesClicks(main, "main-after-mini-reload");

    await pressMini(main);
    const again = await live.browser().newPage();
    await again.setViewportSize({ width: 1320, height: 860 });
    await again.goto(live.running().urlFor("main"));
    await takesClicks(again);
    for (const page of live.browser().pages()) await page.close();
  }, 4 * SPLASH_GONE_MS);
});
