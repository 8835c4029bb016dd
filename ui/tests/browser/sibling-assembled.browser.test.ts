// The whole site-blocking panel in the built page, its native commands answered by the panel's
// stand-in native side (the dashboard's by the fixed one): a run shows each row's hold line and
// a single hold test from it, the run is kept in History and opens again, and the share prompt
// after a run shows the report before anything is sent.
import { describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { useBuiltPage } from "./built-page";
import { dashboardFixture, installFixedNative } from "./fixed-native";
import { installSiblingStandIn } from "./sibling-standin";

const built = useBuiltPage();

const PANEL_COMMANDS = [
  "check_site", "hold_auto_sites", "hold_test", "hold_compare", "network_context", "connection_info", "save_run", "list_runs",
  "delete_run", "delete_all_runs", "write_export", "read_import", "parse_sites", "normalize_site", "share_preview", "share_send",
  "explorer_aggregate", "promo_pick",
];

// The stand-in's invoke, kept before the fixed native side takes its place, answers the panel's
// commands through the fixed side's per-command answers.
function routeSiblingCommands(commands: string[]): void {
  const host = window as unknown as Record<string, unknown>;
  const standIn = host.__VESSA__ as { invoke(command: string, args: Record<string, unknown>): Promise<unknown> };
  host.__siblingStandIn = standIn;
  host.__vessaAnswers = Object.fromEntries(commands.map((command) => [command, (args: Record<string, unknown>) => standIn.invoke(command, args)]));
}

async function openPage(autoShare: "0" | "1" | null): Promise<Page> {
  const page = await built.browser().newPage();
  const errors: string[] = [];
  page.on("pageerror", (error) => errors.push(error.message));
  (page as unknown as { errors: string[] }).errors = errors;
  await page.setViewportSize({ width: 1320, height: 860 });
  await page.emulateMedia({ reducedMotion: "reduce" });
  const fixture = dashboardFixture();
  fixture.answers = {
    ...fixture.answers,
    starter_list: [{ site: "open.example", category: "news" }, { site: "blocked.example", category: "social" }, { site: "cut.example", category: "social" }],
  };
  await page.addInitScript(installSiblingStandIn, { holdDelayMs: 600 });
  await page.addInitScript(routeSiblingCommands, PANEL_COMMANDS);
  await page.addInitScript(installFixedNative, fixture);
  // Every page starts from an empty device that accepted the first use and chose sharing.
  await page.addInitScript((share) => {
    if (sessionStorage.getItem("assembled-started")) return;
    sessionStorage.setItem("assembled-started", "1");
    localStorage.clear();
    localStorage.setItem("ks.accepted", "1");
    if (share !== null) localStorage.setItem("ks.autoShare", share);
  }, autoShare);
  await page.goto(built.url());
  await page.getByText("72", { exact: true }).waitFor();
  await page.getByRole("button", { name: "Kestrelin" }).click();
  await page.getByRole("tablist").waitFor();
  return page;
}

const row = (page: Page, site: string) => page.locator(`.sibling-result[data-site="${site}"]`);
const sent = (page: Page) => page.evaluate(() => JSON.parse(localStorage.getItem("standin.sent") ?? "[]") as { sites: { site: string }[] }[]);
const calls = (page: Page, command: string) =>
  page.evaluate((name) => (window as unknown as { __vessaCalls: { command: string }[] }).__vessaCalls.filter((call) => call.command === name).length, command);

describe("the assembled site-blocking panel", () => {
  it("runs a list with its hold lines, tests one result longer, keeps the run in History and opens it again", async () => {
    const page = await openPage("0");
    await page.getByRole("button", { name: "Test 3 sites" }).click();
    await page.getByText("Test of ").waitFor();
    // The automatic hold test of the run, and the link under the other rows once it has finished.
    await row(page, "cut.example").getByRole("button", { name: "Cut after a few kilobytes" }).waitFor();
    const link = row(page, "open.example").getByRole("button", { name: "Test the connection longer" });
    await link.click();
    await row(page, "open.example").getByText("Holding one connection open, up to a minute…").waitFor();
    await row(page, "open.example").getByRole("button", { name: "The connection held" }).waitFor();
    expect(await calls(page, "hold_test")).toBe(2);
    // The single hold test is kept with the run.
    await expect.poll(() => page.evaluate(() => {
      const runs = JSON.parse(localStorage.getItem("standin.runs") ?? "{}") as Record<string, { holds?: Record<string, unknown> }>;
      return Object.values(runs).map((run) => Object.keys(run.holds ?? {}).sort());
    })).toEqual([["cut.example", "open.example"]]);

    await page.getByRole("tab", { name: "History" }).click();
    const open = page.locator("#sibling-view-history").getByRole("button", { name: /^Open: / });
    expect(await open.count()).toBe(1);
    // Another run replaces the shown one; History brings the first back with its hold lines.
    await page.getByRole("tab", { name: "Test" }).click();
    await page.getByRole("button", { name: "Test 3 sites" }).click();
    // History lists it while hidden.
    await expect.poll(() => page.locator("#sibling-view-history .history-open").count()).toBe(2);
    await page.getByText("Test of ").waitFor();
    expect(await row(page, "open.example").getByRole("button", { name: "The connection held" }).count()).toBe(0);
    await page.getByRole("tab", { name: "History" }).click();
    await page.locator("#sibling-view-history").getByRole("button", { name: /^Open: / }).last().click();
    expect(await page.getByRole("tab", { name: "Test" }).getAttribute("aria-selected")).toBe("true");
    await row(page, "open.example").getByRole("button", { name: "The connection held" }).waitFor();
    expect((page as unknown as { errors: string[] }).errors).toEqual([]);
    await page.close();
  });

  it("asks about automatic sharing by itself while it was never chosen, and a No keeps the run's reports home", async () => {
    const page = await openPage(null);
    const dialog = page.getByRole("dialog", { name: "Share results automatically?" });
    await dialog.waitFor();
    await dialog.getByRole("button", { name: "No", exact: true }).click();
    expect(await page.evaluate(() => localStorage.getItem("ks.autoShare"))).toBe("0");
    expect(await dialog.count()).toBe(0);
    await page.close();
  });

  it("with sharing off, asks after a run and shows the report before sending it; with sharing on, sends without asking", async () => {
    const page = await openPage("0");
    await page.getByRole("button", { name: "Test 3 sites" }).click();
    await page.getByText("Share this result?").waitFor();
    await page.getByRole("button", { name: "Send this result" }).click();
    await page.getByText("This is exactly what will be sent:").waitFor();
    expect(await page.locator(".share-preview").textContent()).toContain('"site": "blocked.example"');
    expect(await sent(page)).toEqual([]);
    await page.getByRole("button", { name: "Send", exact: true }).click();
    await page.getByText("Thank you for sharing.").waitFor();
    await expect.poll(async () => (await sent(page)).length).toBe(1);
    await page.close();

    const sharing = await openPage("1");
    await sharing.getByRole("button", { name: "Test 3 sites" }).click();
    await sharing.getByText("Test of ").waitFor();
    await expect.poll(async () => (await sent(sharing)).length).toBe(1);
    expect(await sharing.getByText("Share this result?").count()).toBe(0);
    expect((sharing as unknown as { errors: string[] }).errors).toEqual([]);
    await sharing.close();
  });
});
