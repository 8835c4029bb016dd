// The tools view in Chromium on fixed data: pictures of each tool's view, at the window's minimum
// size and mirrored for a right-to-left language, and what a keyboard user gets. Runs against the
// real program are in tools-app.browser.test.ts.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { existsSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import type { BrowserContext, Page } from "playwright-core";
import { launchChromium } from "./chromium";
import { dashboardFixture, installFixedNative } from "./fixed-native";
import { matchPicture } from "./pictures";
import { serveDist } from "./static-server";

const dist = join(dirname(fileURLToPath(import.meta.url)), "..", "..", "dist");

let browser: BrowserContext;
let closeBrowser: () => Promise<void>;
let server: Awaited<ReturnType<typeof serveDist>>;

beforeAll(async () => {
  if (!existsSync(join(dist, "index.html"))) throw new Error("ui/dist is missing: run `npm run build` first");
  server = await serveDist(dist);
  ({ browser, close: closeBrowser } = await launchChromium());
});

afterAll(async () => {
  await closeBrowser?.();
  await server?.close();
});

// Fixed answers of the tools' commands, installed after the stand-in native side.
function installToolAnswers(): void {
  const host = window as unknown as Record<string, unknown>;
  const emit = (event: string, payload: unknown) => (host.__vessaEmit as (e: string, p: unknown) => void)(event, payload);
  const latencies = [14.21, 15.87, null, 13.02, 22.5, 14.9, 16.33, 13.8, 14.05, 15.5];
  host.__vessaAnswers = {
    tools_ping_start: (args: { count: number }) => {
      const runId = "00000000000000a1";
      setTimeout(() => {
        const count = args.count === 0 ? latencies.length : Math.min(args.count, latencies.length);
        for (let i = 0; i < count; i++) {
          const latencyMs = latencies[i];
          const probe = latencyMs === null
            ? { sequence: i + 1, timestampMs: 1_765_000_000_000 + i * 1000, latencyMs: null, error: "timeout" }
            : { sequence: i + 1, timestampMs: 1_765_000_000_000 + i * 1000, latencyMs, ttl: 57, bytes: 64, from: "1.1.1.1", method: "icmp" };
          emit("tools:ping-progress", { runId, probe });
        }
        emit("tools:ping-finished", { runId, cancelled: false });
      }, 10);
      return { runId, resolvedIp: "1.1.1.1" };
    },
    tools_traceroute_start: () => {
      const runId = "00000000000000b1";
      const hops = [
        { ttl: 1, ip: "192.168.1.1", rttMs: 1.21, reached: false },
        { ttl: 2, ip: null, rttMs: null, reached: false },
        { ttl: 3, ip: "100.64.0.1", rttMs: 9.84, reached: false },
        { ttl: 4, ip: "1.1.1.1", rttMs: 14.02, reached: true },
      ];
      setTimeout(() => {
        for (const hop of hops) emit("tools:traceroute-progress", { runId, hop });
        emit("tools:traceroute-finished", { runId, cancelled: false });
      }, 10);
      return { runId, resolvedIp: "1.1.1.1" };
    },
  };
}

async function openTools(width: number, height: number, options: { language?: string; expert?: boolean } = {}): Promise<Page> {
  const page = await browser.newPage();
  const errors: string[] = [];
  page.on("pageerror", (error) => errors.push(error.message));
  await page.setViewportSize({ width, height });
  await page.emulateMedia({ reducedMotion: "reduce" });
  await page.addInitScript(installFixedNative, dashboardFixture());
  await page.addInitScript(installToolAnswers);
  await page.addInitScript(({ code, expert }) => {
    if (code) localStorage.setItem("vessa.lang", code);
    else localStorage.removeItem("vessa.lang");
    localStorage.setItem("vessa.expert", expert ? "1" : "0");
  }, { code: options.language ?? "", expert: options.expert ?? false });
  await page.goto(server.url);
  await page.getByText("72", { exact: true }).waitFor();
  await page.evaluate(() => document.fonts.ready);
  await page.locator("button.header-button[title='Advanced network tools']").click();
  await page.getByRole("dialog", { name: "Advanced Tools" }).waitFor();
  expect(errors).toEqual([]);
  return page;
}

async function noSidewaysScroll(page: Page, width: number): Promise<void> {
  const layout = await page.evaluate(() => ({
    page: document.documentElement.scrollWidth,
    area: document.querySelector(".tools-area")!.scrollWidth,
    areaWidth: document.querySelector(".tools-area")!.clientWidth,
  }));
  expect(layout.page).toBeLessThanOrEqual(width);
  expect(layout.area).toBeLessThanOrEqual(layout.areaWidth);
}

async function runPing(page: Page): Promise<void> {
  await page.getByRole("tabpanel", { name: "Ping" }).getByRole("button", { name: "Run" }).click();
  await page.getByRole("tabpanel", { name: "Ping" }).getByRole("button", { name: "Run" }).waitFor();
}

describe("the tools view", () => {
  it("offers Ping, System and History outside expert mode and shows a basic ping", async () => {
    const page = await openTools(1320, 860);
    expect(await page.getByRole("tab").allTextContents()).toEqual(["Ping", "System", "History"]);
    await runPing(page);
    const tiles = page.getByRole("tabpanel", { name: "Ping" }).getByRole("group", { name: "Ping" });
    expect(await tiles.textContent()).toBe("last13 msavg14 msloss25 %");
    await noSidewaysScroll(page, 1320);
    await matchPicture(page, "tools-ping-1320x860");
    await page.close();
  });

  it("in expert mode lists every tool and shows the ping transcript", async () => {
    const page = await openTools(1320, 860, { expert: true });
    expect(await page.getByRole("tab").count()).toBe(19);
    await page.getByRole("button", { name: "∞" }).click();
    await runPing(page);
    const lines = page.getByRole("tabpanel", { name: "Ping" }).locator(".tool-lines");
    await expect.poll(() => lines.textContent()).toContain("10 packets transmitted, 9 received, 10% packet loss");
    await noSidewaysScroll(page, 1320);
    await matchPicture(page, "tools-ping-expert-1320x860");
    await page.close();
  });

  it("shows a traceroute's hops", async () => {
    const page = await openTools(1320, 860, { expert: true });
    await page.getByRole("tab", { name: "Traceroute" }).click();
    const panel = page.getByRole("tabpanel", { name: "Traceroute" });
    await panel.getByRole("button", { name: "Run" }).click();
    await expect.poll(() => panel.locator(".tool-lines").textContent()).toContain("(destination reached)");
    expect(await panel.locator(".tool-lines > div").allTextContents()).toEqual([
      "traceroute to 1.1.1.1 (1.1.1.1), 30 hops max",
      " 1  192.168.1.1  1.2 ms",
      " 2  * * *",
      " 3  100.64.0.1  9.8 ms",
      " 4  1.1.1.1  14.0 ms  (destination reached)",
    ]);
    await matchPicture(page, "tools-traceroute-1320x860");
    await page.close();
  });

  it.each([
    ["tools-380x560", 380, 560, undefined, false],
    ["tools-expert-380x560", 380, 560, undefined, true],
    ["tools-rtl-1320x860", 1320, 860, "ar", true],
  ])("%s never scrolls sideways", async (name, width, height, language, expert) => {
    const page = await openTools(width, height, { language, expert });
    if (expert) await page.getByRole("button", { name: "10 pings" }).click();
    await runPing(page);
    expect(await page.evaluate(() => document.documentElement.dir)).toBe(language ? "rtl" : "ltr");
    await noSidewaysScroll(page, width);
    await matchPicture(page, name);
    await page.close();
  });

  it("is reached and left by keyboard: the tabs move with the arrows and Escape closes it", async () => {
    const page = await openTools(1320, 860);
    await page.keyboard.press("Escape");
    await page.getByRole("dialog", { name: "Advanced Tools" }).waitFor({ state: "detached" });
    const tools = page.locator("button.header-button[title='Advanced network tools']");
    expect(await tools.evaluate((element) => element === document.activeElement)).toBe(true);
    await page.keyboard.press("Enter");
    await page.getByRole("dialog", { name: "Advanced Tools" }).waitFor();
    await page.keyboard.press("Tab");
    expect(await page.evaluate(() => document.activeElement?.getAttribute("aria-label"))).toBe("Close");
    await page.keyboard.press("Tab");
    expect(await page.evaluate(() => document.activeElement?.textContent)).toBe("Ping");
    await page.keyboard.press("ArrowRight");
    expect(await page.getByRole("tab", { selected: true }).textContent()).toBe("System");
    await page.keyboard.press("ArrowLeft");
    await page.keyboard.press("Tab");
    expect(await page.evaluate(() => document.activeElement?.getAttribute("aria-label"))).toBe("Host or IP");
    await page.keyboard.press("Enter");
    await page.getByRole("tabpanel", { name: "Ping" }).getByRole("group", { name: "Ping" }).waitFor();
    await page.keyboard.press("Escape");
    await page.getByRole("dialog", { name: "Advanced Tools" }).waitFor({ state: "detached" });
    await page.close();
  });
});
