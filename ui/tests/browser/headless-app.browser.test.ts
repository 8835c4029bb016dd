// The page served by the real program without a display: its bridge reaches the native
// dispatcher, and every window label gets its root view. Needs VESSA_BIN (the program) and runs
// inside the test namespace; skipped without it.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { spawn, type ChildProcess } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import type { BrowserContext, Page } from "playwright-core";
import { launchChromium } from "./chromium";

const program = process.env.VESSA_BIN;

describe.skipIf(!program)("the page served by the program without a display", () => {
  let child: ChildProcess;
  let home: string;
  let mainUrl: URL;
  let browser: BrowserContext;
  let closeBrowser: () => Promise<void>;

  beforeAll(async () => {
    home = mkdtempSync(join(tmpdir(), "vessa-headless-"));
    const dirs = { HOME: home, XDG_CONFIG_HOME: join(home, "config"), XDG_CACHE_HOME: join(home, "cache"),
      XDG_DATA_HOME: join(home, "data"), XDG_RUNTIME_DIR: join(home, "runtime") };
    child = spawn(program!, [], { env: { ...process.env, ...dirs, VESSA_HEADLESS: "1" }, stdio: ["ignore", "pipe", "inherit"] });
    mainUrl = await new Promise<URL>((found, failed) => {
      let output = "";
      const timer = setTimeout(() => failed(new Error(`no address printed; output: ${output}`)), 30_000);
      child.stdout!.on("data", (chunk: Buffer) => {
        output += chunk.toString();
        const match = /Open (http:\/\/127\.0\.0\.1:\d+\/\?\S+)/.exec(output);
        if (match) {
          clearTimeout(timer);
          found(new URL(match[1]));
        }
      });
      child.on("exit", (code) => failed(new Error(`the program ended with ${code}; output: ${output}`)));
    });
    ({ browser, close: closeBrowser } = await launchChromium());
  });

  afterAll(async () => {
    await closeBrowser?.();
    child?.kill("SIGTERM");
    if (home) rmSync(home, { recursive: true, force: true });
  });

  function urlFor(label: string): string {
    const url = new URL(mainUrl);
    if (label !== "main") url.searchParams.set("label", label);
    return url.toString();
  }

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
