// The game-server ping window in Chromium on fixed data: the generated game tiles, endpoints
// ordered by latency, an endpoint added to the targets, at the window's size and at its minimum.
import { describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { useBuiltPage } from "./built-page";
import { dashboardFixture, installFixedNative } from "./fixed-native";
import { dashboardTable } from "../../src/i18n/dashboard-texts";
import type { LanguageCode } from "../../src/i18n/languages";
import { matchPicture } from "./pictures";

const built = useBuiltPage();

function installGameAnswers(): void {
  const host = window as unknown as Record<string, unknown>;
  let targets: unknown[] = [];
  host.__vessaAnswers = {
    list_games: () => [
      { slug: "apex", name: "Apex Legends" }, { slug: "counter-strike-2", name: "Counter-Strike 2" }, { slug: "dota2", name: "Dota 2" },
      { slug: "fortnite-battle-royale", name: "Fortnite" }, { slug: "lol", name: "League of Legends" }, { slug: "wow", name: "World of Warcraft" },
    ],
    list_game_servers: (args: { gameSlug: string }) => [
      { id: 1, gameSlug: args.gameSlug, regionGroup: "eu", label: "EU West", address: "192.0.2.1" },
      { id: 2, gameSlug: args.gameSlug, regionGroup: "eu", label: "EU East", address: "192.0.2.2" },
      { id: 3, gameSlug: args.gameSlug, regionGroup: "na", label: "US East", address: "192.0.2.3" },
      { id: 4, gameSlug: args.gameSlug, regionGroup: "asia", label: "Singapore", address: "192.0.2.4" },
      { id: 5, gameSlug: args.gameSlug, regionGroup: "sa", label: "São Paulo", address: "192.0.2.5" },
    ],
    ping_game_servers: () => [
      { address: "192.0.2.1", latencyMs: 24.2 }, { address: "192.0.2.2", latencyMs: 48.9 }, { address: "192.0.2.3", latencyMs: 96.1 },
      { address: "192.0.2.4", latencyMs: 212.7 }, { address: "192.0.2.5", latencyMs: null },
    ],
    get_settings: () => ({
      customTargets: targets, speedTestBytes: 25_000_000, hiddenGroups: [], overlay: { enabled: false, opacity: 0.85, targetId: "wan" },
      widget: { enabled: true, pinned: true, launchAsWidget: false, opacity: 0.92 },
    }),
    update_settings: (args: { settings: { customTargets: unknown[] } }) => {
      targets = args.settings.customTargets;
      return null;
    },
  };
}

async function openWindow(width: number, height: number, language?: LanguageCode): Promise<Page> {
  const page = await built.browser().newPage();
  const errors: string[] = [];
  page.on("pageerror", (error) => errors.push(error.message));
  await page.setViewportSize({ width, height });
  await page.emulateMedia({ reducedMotion: "reduce" });
  await page.addInitScript(installFixedNative, dashboardFixture("game-server-ping"));
  await page.addInitScript(installGameAnswers);
  await page.addInitScript((code) => (code ? localStorage.setItem("vessa.lang", code) : localStorage.removeItem("vessa.lang")), language ?? "");
  await page.goto(built.url());
  await page.getByText("EU West", { exact: false }).first().waitFor();
  await page.locator(".gsp-latency", { hasText: "24ms" }).waitFor();
  await page.evaluate(() => document.fonts.ready);
  expect(errors).toEqual([]);
  return page;
}

describe("the game-server ping window", () => {
  it.each([
    ["game-server-ping-480x720", 480, 720, undefined],
    ["game-server-ping-360x480", 360, 480, undefined],
    ["game-server-ping-rtl-480x720", 480, 720, "ar"],
  ] as const)("%s shows the endpoints best first and never scrolls sideways", async (name, width, height, language) => {
    const page = await openWindow(width, height, language);
    const rows = await page.locator(".gsp-row .gsp-label").allTextContents();
    expect(rows.map((row) => row.split(" (")[0])).toEqual(["EU West", "EU East", "US East", "Singapore", "São Paulo"]);
    expect(await page.locator(".gsp-latency").allTextContents()).toEqual(["24ms", "49ms", "96ms", "213ms", dashboardTable(language ?? "en").timeout]);
    expect(await page.evaluate(() => document.documentElement.scrollWidth)).toBeLessThanOrEqual(width);
    await matchPicture(page, name);
    await page.close();
  });

  it("adds an endpoint to the targets from the keyboard and picks another game", async () => {
    const page = await openWindow(480, 720);
    await page.getByRole("button", { name: "Add to targets (usable in the game overlay): EU West" }).focus();
    await page.keyboard.press("Enter");
    await page.getByRole("button", { name: "Remove from targets: EU West" }).waitFor();
    const saved = await page.evaluate(() =>
      (window as unknown as { __vessaCalls: { command: string; args: { settings?: { customTargets: { id: string; label: string }[] } } }[] }).__vessaCalls
        .filter((call) => call.command === "update_settings").map((call) => call.args.settings!.customTargets));
    expect(saved).toEqual([[{ id: "game__apex__eu-west", label: "Apex Legends · EU West", host: "192.0.2.1", custom: true, group: "Games", probeMethod: "icmp" }]]);
    await page.getByRole("option", { name: "Dota 2" }).click();
    await page.locator(".gsp-banner-name", { hasText: "Dota 2" }).waitFor();
    await page.close();
  });
});
