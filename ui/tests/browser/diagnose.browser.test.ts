// The diagnose view in Chromium on a stand-in native side: pictures of the running and the
// finished view at the window's size and at its minimum, the report on the real clipboard and
// the hand-off through the opener command. How long a report takes to draw is in
// bench/diagnose.bench.ts.
import { describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { cutLineReport } from "../../src/views/diagnose/fixtures";
import { useBuiltPage } from "./built-page";
import { diagnoseCalls, emit, finish, openDiagnoseDashboard, startRun, type Host } from "./diagnose-page";
import { matchPicture } from "./pictures";

const built = useBuiltPage();

describe("diagnose view pictures", () => {
  it.each([
    ["1320x860", 1320, 860],
    ["380x560", 380, 560],
  ])("running and finished at %s match their stored pictures", async (size, width, height) => {
    const page = await openDiagnoseDashboard(built.browser(), built.url(), width, height);
    await startRun(page);
    await page.locator("[data-check=internet][data-status=running]").waitFor();
    await matchPicture(page, `diagnose-running-${size}`);
    await finish(page, cutLineReport());
    await page.getByText("You are on the network, but there is no internet").waitFor();
    const sideways = await page.evaluate(() => {
      const body = document.querySelector(".diag-body")!;
      return body.scrollWidth - body.clientWidth;
    });
    expect(sideways).toBeLessThanOrEqual(0);
    await matchPicture(page, `diagnose-finished-${size}`);
    await page.close();
  });
});

// The finished view of the cut line, with the clipboard readable.
async function finishedWithClipboard(): Promise<Page> {
  const page = await openDiagnoseDashboard(built.browser(), built.url(), 1320, 860);
  await built.browser().grantPermissions(["clipboard-read", "clipboard-write"], { origin: new URL(built.url()).origin });
  await startRun(page);
  await finish(page, cutLineReport());
  return page;
}

describe("diagnose view on fixed data", () => {
  it("closed and opened mid-run shows the same run, and focus goes back to the Diagnose button", async () => {
    const page = await openDiagnoseDashboard(built.browser(), built.url(), 1320, 860);
    await startRun(page);
    await page.getByRole("button", { name: "Close" }).last().click();
    await expect.poll(() => page.evaluate(() => document.activeElement?.getAttribute("aria-label"))).toBe("Diagnose");
    await emit(page, { event: "finished", outcome: { id: "internet", status: "done", reason: null } });
    await page.getByRole("button", { name: "Diagnose" }).click();
    await page.locator("[data-check=internet][data-status=done]").waitFor();
    expect(await page.locator("[data-check=router][data-status=done]").count()).toBe(1);
    expect(await diagnoseCalls(page)).toBe(1);
    await page.keyboard.press("Escape");
    expect(await page.getByRole("dialog", { name: "Diagnose" }).count()).toBe(1);
    await page.close();
  });

  it("Copy report puts the redacted report on the clipboard", async () => {
    const page = await finishedWithClipboard();
    await page.getByRole("button", { name: "Copy report" }).click();
    await page.getByRole("button", { name: "Report copied" }).waitFor();
    const copied = await page.evaluate(() => navigator.clipboard.readText());
    expect(copied).toMatch(/^Note: personal data .*\nVessa diagnosis report - Created Dec 15, 05:30:07( AM)?\n\nProblem: You are on the network/);
    expect(copied).toContain("  public_ip: [your public IP] ([your public IP])\n");
    expect(copied).toContain("wifi: ssid=[Wi-Fi name], bssid=[Wi-Fi name]");
    expect(copied).not.toMatch(/203\.0\.113\.7\b|Home <b>Net/);
    await page.close();
  });

  it("the chooser opens the chosen service through the opener command", async () => {
    const page = await finishedWithClipboard();
    await page.getByRole("button", { name: "Ask your AI" }).click();
    await page.getByRole("button", { name: "Claude" }).click();
    await page.getByText("Opened. If the chat is empty, paste with Ctrl+V.").waitFor();
    const opened = await page.evaluate(() =>
      (window as unknown as Host).__vessaCalls.filter((call) => call.command === "plugin:opener|open_url").map((call) => call.args.url as string));
    expect(opened).toHaveLength(1);
    expect(opened[0].startsWith("https://claude.ai/new?q=I%20ran%20a%20network%20diagnosis")).toBe(true);
    expect(decodeURIComponent(opened[0])).toContain("[your public IP]");
    expect(await page.evaluate(() => navigator.clipboard.readText())).toBe(decodeURIComponent(opened[0].split("?q=")[1]));
    await page.close();
  });
});
