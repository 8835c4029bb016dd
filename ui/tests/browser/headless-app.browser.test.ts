// The page served by the real program without a display: its bridge reaches the native
// dispatcher, and every window label gets its root view. Needs VESSA_BIN (the program) and runs
// inside the test namespace; skipped without it.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { BrowserContext, Page } from "playwright-core";
import { launchChromium } from "./chromium";
import { startProgram, type RunningProgram } from "./program";

const program = process.env.VESSA_BIN;

describe.skipIf(!program)("the page served by the program without a display", () => {
  let running: RunningProgram;
  let browser: BrowserContext;
  let closeBrowser: () => Promise<void>;

  beforeAll(async () => {
    running = await startProgram(program!);
    ({ browser, close: closeBrowser } = await launchChromium());
  });

  afterAll(async () => {
    await closeBrowser?.();
    running?.stop();
  });

  const urlFor = (label: string) => running.urlFor(label);

  async function open(label: string): Promise<Page> {
    const page = await browser.newPage();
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
});
