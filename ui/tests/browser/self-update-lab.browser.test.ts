// A user's update inside the lab, on the real program (tests/ui/self_update_lab_test.cpp builds the
// lab, the throwaway root with the older program and the signed package, and runs this file in its
// client namespace): the banner offers the update, "Update now" shows the download's progress and
// the install, the program restarts from the same file, now the package's, and the page of the
// restarted program reports the new version and shows no banner. Needs VESSA_UPDATE_LAB=1,
// VESSA_UPDATE_LAB_ROOT (the root) and VESSA_UPDATE_LAB_VERSIONS ("old new").
import { readdirSync, readlinkSync } from "node:fs";
import { join } from "node:path";
import { afterAll, describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { launchChromium } from "./chromium";
import { startProgram, type RunningProgram } from "./program";

const root = process.env.VESSA_UPDATE_LAB_ROOT;
const [oldVersion, newVersion] = (process.env.VESSA_UPDATE_LAB_VERSIONS ?? "").split(" ");
const program = root ? join(root, "usr/bin/vessa") : "";

// Processes whose program file is (or was, before the install replaced it) the root's program.
function programsInRoot(): { pid: number; exe: string }[] {
  const found: { pid: number; exe: string }[] = [];
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const exe = readlinkSync(`/proc/${entry}/exe`);
      if (exe.startsWith(program)) found.push({ pid: Number(entry), exe });
    } catch {
      // gone, or not ours to read
    }
  }
  return found;
}

// Every label the update banner's button shows, in order, kept by the page itself so that none is
// missed between two looks from the test.
function recordActionLabels() {
  const seen: string[] = [];
  (window as unknown as { __labels: string[] }).__labels = seen;
  new MutationObserver(() => {
    const text = document.querySelector(".status-banner-action")?.textContent ?? null;
    if (text !== null && seen[seen.length - 1] !== text) seen.push(text);
  }).observe(document, { subtree: true, childList: true, characterData: true });
}

const appStatus = (page: Page) =>
  page.evaluate(() =>
    (window as unknown as { __VESSA__: { invoke(c: string, a: object): Promise<Record<string, unknown>> } }).__VESSA__.invoke(
      "get_app_status", {}));

describe.skipIf(process.env.VESSA_UPDATE_LAB !== "1" || !root || !newVersion)("a user's update in the lab", () => {
  let running: RunningProgram | undefined;
  let closeBrowser: (() => Promise<void>) | undefined;
  afterAll(async () => {
    await closeBrowser?.();
    for (const { pid } of programsInRoot()) process.kill(pid, "SIGTERM");
    running?.stop();
  });

  it("goes from the banner through the download and the install to the restarted new version", async () => {
    running = await startProgram(program);
    const launched = await launchChromium();
    closeBrowser = launched.close;
    const page = await launched.browser.newPage();
    await page.setViewportSize({ width: 1320, height: 860 });
    await page.addInitScript(recordActionLabels);
    await page.goto(running.url.toString());
    await page.waitForSelector("#root > .root-frame");

    const banner = page.locator(".status-banner.tone-good");
    await expect.poll(() => banner.textContent())
      .toContain(`Vessa ${newVersion} is available (you have ${oldVersion}).`);
    const [before] = programsInRoot();
    expect(before.exe).toBe(program);
    await banner.getByRole("button", { name: "Update now" }).click();

    // The old process ends and the new one, started from the same path, prints its address. A
    // failure the banner shows while the old program still runs ends the wait at once; once it has
    // ended, the old page only reports the restart call it lost with the connection.
    const never = new Promise<never>(() => undefined);
    const failure = banner.locator(".tone-bad").waitFor({ timeout: 180_000 }).then(async () => {
      const text = await banner.textContent();
      if (programsInRoot().some(({ pid }) => pid === before.pid)) throw new Error(`the update failed: ${text}`);
      return never;
    }, () => never);
    const restarted = await Promise.race([running.restartedUrl(180_000), failure]);
    const labels = await page.evaluate(() => (window as unknown as { __labels: string[] }).__labels);
    const downloading = labels.slice(labels.indexOf("Update now") + 1, labels.indexOf("Installing…"));
    expect(downloading[0], labels.join(" | ")).toBe("Downloading…");
    const percents = downloading.slice(1).map((label) => Number(/^Downloading (\d+)%$/.exec(label)?.[1]));
    expect(percents.length, labels.join(" | ")).toBeGreaterThan(0);
    expect(percents, labels.join(" | ")).toEqual([...percents].sort((a, b) => a - b));
    expect(percents[percents.length - 1]).toBe(100);
    expect(labels).toContain("Installing…");
    expect(labels.indexOf("Installing…")).toBeGreaterThan(labels.indexOf("Downloading 100%"));

    await expect.poll(() => programsInRoot().filter(({ pid }) => pid !== before.pid).length).toBe(1);
    await expect.poll(() => programsInRoot().map(({ pid }) => pid).includes(before.pid)).toBe(false);
    // The running file is the one the package put there, not the old one the kernel keeps.
    expect(programsInRoot().map(({ exe }) => exe)).toEqual([program]);

    await page.goto(restarted.toString());
    await page.waitForSelector("#root > .root-frame");
    const status = await appStatus(page);
    expect(status).toMatchObject({ currentVersion: newVersion, latestVersion: newVersion, updateAvailable: false });
    // The page asked for the same status when it started, before the call above: it shows no banner
    // about an update, where the old program's page showed one within the same time.
    await page.waitForTimeout(1000);
    expect(await page.locator(".status-banner.tone-good").count()).toBe(0);
    expect(await page.getByText("is available").count()).toBe(0);
    await page.close();
  }, 400_000);
});
