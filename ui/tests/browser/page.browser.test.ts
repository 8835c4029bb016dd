// The built page in Chromium: the root view each window label picks, the floating windows'
// transparent background, and the plain-browser fallback. The native bridge is stood in for by
// a small object installed before the page's script runs, as the native side installs its own.
import { describe, expect, it } from "vitest";
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import type { Page } from "playwright-core";
import { useBuiltPage } from "./built-page";

const shots = process.env.VESSA_SCREENSHOTS;

const built = useBuiltPage();

// A stand-in for the native bridge that answers every command with null and records the calls.
function fakeBridge(label: string) {
  const calls: string[] = [];
  (window as unknown as { __vessaCalls: string[] }).__vessaCalls = calls;
  (window as unknown as { __VESSA__: unknown }).__VESSA__ = {
    label,
    transport: "websocket",
    invoke: (command: string) => {
      calls.push(command);
      return Promise.resolve(null);
    },
    listen: () => Promise.resolve(() => undefined),
    channel: () => "__CHANNEL__:1",
    closeChannel: () => undefined,
  };
}

async function openPage(label: string | null, query = ""): Promise<Page> {
  const page = await built.browser().newPage();
  const errors: string[] = [];
  page.on("pageerror", (error) => errors.push(error.message));
  if (label !== null) await page.addInitScript(fakeBridge, label);
  await page.goto(built.url() + query);
  await page.waitForSelector("#root > .root-frame");
  expect(errors).toEqual([]);
  return page;
}

async function shoot(page: Page, name: string) {
  if (!shots) return;
  mkdirSync(shots, { recursive: true });
  await page.screenshot({ path: join(shots, `${name}.png`) });
}

describe("window label to root view", () => {
  it.each([
    ["main", "dashboard", false],
    ["overlay", "overlay", true],
    ["widget", "widget", true],
    ["popover", "popover", true],
    ["game-server-ping", "game-server-ping", false],
    ["settings", "dashboard", false],
  ])("label %s shows the %s root (transparent %s)", async (label, root, transparent) => {
    const page = await openPage(label);
    const seen = await page.evaluate(() => ({
      root: document.querySelector("#root > .root-frame")?.getAttribute("data-root"),
      overlayMode: document.documentElement.classList.contains("overlay-mode"),
      htmlBackground: getComputedStyle(document.documentElement).backgroundColor,
      bodyBackground: getComputedStyle(document.body).backgroundColor,
      title: document.title,
      lang: document.documentElement.lang,
      notice: document.querySelector("[data-notice]") !== null,
    }));
    expect(seen).toMatchObject({ root, overlayMode: transparent, title: "Vessa by Tavrin", lang: "en", notice: false });
    expect(seen.htmlBackground).toBe("rgba(0, 0, 0, 0)");
    expect(seen.bodyBackground).toBe(transparent ? "rgba(0, 0, 0, 0)" : "rgb(11, 11, 13)");
    if (label === "main") {
      await expect.poll(() => page.evaluate(() => (window as unknown as { __vessaCalls: string[] }).__vessaCalls)).toContain("set_tray_texts");
    }
    await shoot(page, `label-${label}`);
    await page.close();
  });
});

describe("in a plain browser", () => {
  it("shows the dashboard with the browser notice whatever the address says", async () => {
    const page = await openPage(null, "?label=widget&token=x#overlay");
    expect(await page.getAttribute("#root > .root-frame", "data-root")).toBe("dashboard");
    expect(await page.textContent("[data-notice]")).toBe(
      "No live data in a plain browser - Vessa measures your network from its desktop app.",
    );
    expect(await page.evaluate(() => document.documentElement.classList.contains("overlay-mode"))).toBe(false);
    await shoot(page, "plain-browser");
    await page.close();
  });

  it("opens the game-server view in the page, which says there are no games, and closes it on Escape", async () => {
    const page = await openPage(null);
    await page.getByRole("button", { name: "Game Ping" }).click();
    const dialog = page.getByRole("dialog", { name: "Game Server Ping" });
    await dialog.getByText("No games available yet.").waitFor();
    await page.keyboard.press("Escape");
    await dialog.waitFor({ state: "detached" });
    await page.close();
  });
});
