// The page served by the real program without a display: its bridge reaches the native
// dispatcher, and every window label gets its root view. Needs VESSA_BIN (the program) and runs
// inside the test namespace; skipped without it.
import { describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { useLiveProgram } from "./program";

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
