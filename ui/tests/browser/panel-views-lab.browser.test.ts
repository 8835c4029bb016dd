// The panel's views in Chromium against the real program inside the lab
// (tests/ui/panel_views_lab_test.cpp builds the lab and runs this file in its client namespace):
// a hold test through the lab's middlebox shows its verdict and timeline, a shared report reaches
// the lab's report service only after the user confirmed it, and a saved run outlives a restart
// and goes out and back in through the file dialog path and the native reader. The views sit in
// the stand-in frame of tests/browser/harness; its native calls go to a page of the program.
// Needs VESSA_BIN and VESSA_PANEL_LAB=1.
import { describe, expect, it } from "vitest";
import { existsSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import type { Page } from "playwright-core";
import { useHarnessPage } from "./harness-page";
import { startProgram, type RunningProgram } from "./program";

const program = process.env.VESSA_BIN;

// Sites the lab's resolver knows: a healthy one, one behind a middlebox that cuts after 2 s, and
// one it does not know.
const SITES = ["news-site.com", "cut-site.com", "gone-site.com"];

describe.skipIf(!program || process.env.VESSA_PANEL_LAB !== "1")("the panel's views against the program in the lab", () => {
  const harness = useHarnessPage();

  // A page of the program whose bridge carries the harness's calls; every call is recorded.
  async function connect(running: RunningProgram, calls: string[]): Promise<Page> {
    const native = await harness.browser().newPage();
    await native.goto(running.urlFor("main"));
    await native.waitForSelector("#root > .root-frame");
    const page = await harness.browser().newPage();
    page.setDefaultTimeout(30_000);
    await page.setViewportSize({ width: 1320, height: 860 });
    await page.exposeFunction("__forwardInvoke", async (command: string, args: unknown) => {
      calls.push(command);
      return native.evaluate(
        ([name, values]) => (window as unknown as { __VESSA__: { invoke(c: string, a: unknown): Promise<unknown> } }).__VESSA__.invoke(name, values)
          .then((value) => ({ value }), (error: unknown) => ({ error: String((error as { message?: string })?.message ?? error) })),
        [command, args] as const,
      );
    });
    await page.addInitScript(() => {
      const host = window as unknown as Record<string, unknown>;
      const forward = host.__forwardInvoke as (c: string, a: unknown) => Promise<{ value?: unknown; error?: string }>;
      host.__VESSA__ = {
        label: "main",
        transport: "websocket",
        invoke: (command: string, args: unknown = {}) => forward(command, args).then((answer) => ("error" in answer ? Promise.reject(answer.error) : answer.value)),
        listen: () => Promise.resolve(() => undefined),
        channel: () => "__CHANNEL__:1",
        closeChannel: () => undefined,
      };
    });
    return page;
  }

  it("holds, shares after confirmation, and keeps runs across a restart", async () => {
    const home = mkdtempSync(join(tmpdir(), "vessa-panel-lab-"));
    const calls: string[] = [];
    let running = await startProgram(program!, {}, home);
    try {
      let page = await connect(running, calls);
      await page.goto(harness.url());
      await page.evaluate((sites) => {
        localStorage.clear();
        localStorage.setItem("harness.list", JSON.stringify(sites));
        localStorage.setItem("ks.autoShare", "0");
      }, SITES);
      await page.reload();

      // A run of the three sites: each row ends with a verdict (or a dash), then the prompt.
      await page.getByRole("button", { name: "Test 3 sites" }).click();
      await page.getByText("Test of ").waitFor({ timeout: 120_000 });
      for (const site of SITES) expect(await page.locator(`[data-site="${site}"] .h-verdict`).textContent()).not.toBe("waiting");

      // Sharing: the native preview first, nothing sent until Send.
      await page.getByRole("button", { name: "Send this result" }).click();
      const preview = JSON.parse((await page.locator(".share-preview").textContent())!);
      expect(preview.app).toBe("vessa");
      expect(calls).not.toContain("share_send");
      await page.getByRole("button", { name: "Send", exact: true }).click();
      await page.getByText("Thank you for sharing.").waitFor();
      await expect.poll(() => page.evaluate(() => localStorage.getItem("ks.shareQueue")), { timeout: 30_000 }).toBe("[]");
      expect(calls.filter((command) => command === "share_send")).toHaveLength(1);
      expect(await page.getByText("A waiting report was refused").count()).toBe(0);

      // The longer test of the cut site, through the middlebox.
      const row = page.locator('[data-site="cut-site.com"]');
      await row.getByRole("button", { name: "Test the connection longer" }).click();
      await row.getByText("Holding one connection open, up to a minute…").waitFor();
      const head = row.getByRole("button", { name: "Cut after a short time" });
      await head.waitFor({ timeout: 120_000 });
      await head.click();
      expect((await row.locator(".hold-body p").first().textContent())!).toMatch(/^The connection worked for /);
      expect(await row.getByRole("img", { name: "Data received on the held connection, over time" }).locator("rect").count()).toBeGreaterThan(0);
      expect((await row.locator(".hold-log").textContent())!.split("\n")[0]).toMatch(/^cut-site\.com\/ {2}203\.0\.113\.32 {2}\d+ ms$/);
      // Only the confirmed report went out: the hold result is not shared without consent.
      expect(calls.filter((command) => command === "share_send")).toHaveLength(1);

      // A restart of the program on the same data.
      await page.close();
      running.stop();
      await running.exited;
      running = await startProgram(program!, {}, home);
      page = await connect(running, calls);
      await page.goto(harness.url());
      await page.getByRole("tab", { name: "History" }).click();
      const saved = page.locator(".history-run");
      await expect.poll(() => saved.count()).toBe(1);
      expect(await saved.locator(".history-details").textContent()).toContain("Harness list · 3 sites · ");
      await saved.getByRole("button", { name: /^Open: / }).click();
      await page.locator('[data-site="cut-site.com"]').getByRole("button", { name: "Cut after a short time" }).waitFor();

      // Out through the save dialog path, and back in through the native reader and its cap.
      await page.getByRole("button", { name: "Export JSON" }).click();
      await expect.poll(() => readdirSync(running.saveDir).filter((name) => name.endsWith(".json")).length).toBe(1);
      const exported = JSON.parse(readFileSync(join(running.saveDir, readdirSync(running.saveDir)[0]), "utf8"));
      expect(exported.results.length).toBeGreaterThan(0);
      expect(exported.holds["cut-site.com"].timeline.length).toBeGreaterThan(0);
      await page.getByRole("button", { name: "Export list" }).click();
      await expect.poll(() => readdirSync(running.saveDir).filter((name) => name.startsWith("vessa-kestrelin-list-")).length).toBe(1);
      const listFile = join(running.saveDir, readdirSync(running.saveDir).find((name) => name.startsWith("vessa-kestrelin-list-"))!);
      const huge = join(home, "huge.txt");
      writeFileSync(huge, "a-site.com\n".repeat(100_000));
      await page.evaluate((path) => ((window as unknown as { __pickPath: string }).__pickPath = path), huge);
      await page.getByRole("button", { name: "Import list" }).click();
      const dialog = page.getByRole("dialog", { name: "Import a site list" });
      await dialog.getByRole("button", { name: "From file" }).click();
      await dialog.getByRole("alert").getByText("The file could not be read: file too large for a site list").waitFor();
      writeFileSync(listFile, JSON.stringify({ name: "Other", sites: ["fresh-site.com", ...SITES] }));
      await page.evaluate((path) => ((window as unknown as { __pickPath: string }).__pickPath = path), listFile);
      await dialog.getByRole("button", { name: "From file" }).click();
      await dialog.getByRole("button", { name: 'Add to "Harness list" (4)' }).click();
      await page.getByText("1 new site added").waitFor();
      await page.close();
    } finally {
      running.stop();
      await running.exited;
      if (existsSync(home)) rmSync(home, { recursive: true, force: true });
    }
  }, 420_000);
});
