// The site-blocking panel against the real program inside the lab's censored network
// (tests/ui/sibling_lab_test.cpp builds the lab and runs this file in its client namespace). Needs
// VESSA_BIN and VESSA_SIBLING_LAB=1.
import { describe, expect, it } from "vitest";
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import type { Page } from "playwright-core";
import { useLiveProgram } from "./program";

const program = process.env.VESSA_BIN;
const shots = process.env.VESSA_SCREENSHOTS;

// What the lab does to each site, and the verdict label the panel must show for it.
const SITES: [string, string][] = [
  ["healthy.example", "opens"],
  ["bogon.example", "fake DNS"],
  ["nxinject.example", "no DNS"],
  ["blackhole.example", "IP blocked"],
  ["sni.example", "SNI blocked"],
  ["untrusted.example", "fake cert"],
  ["expired.example", "expired cert"],
  ["botcheck.example", "opens"],
  // Encrypted DNS cannot be asked about these two and no public resolver knows them: what the
  // system resolver says is all that is known, and neither counts as blocked.
  ["nas.lan", "local address"],
  ["nodoh.example", "no address"],
];

describe.skipIf(!program || process.env.VESSA_SIBLING_LAB !== "1")("the site-blocking panel in the lab", () => {
  const live = useLiveProgram(program!);

  async function openSibling(): Promise<Page> {
    const page = await live.browser().newPage();
    await page.setViewportSize({ width: 1320, height: 860 });
    await page.emulateMedia({ reducedMotion: "reduce" });
    await page.addInitScript((sites: string[]) => {
      if (sessionStorage.getItem("sibling-lab")) return;
      sessionStorage.setItem("sibling-lab", "1");
      localStorage.setItem("ks.lists", JSON.stringify([{ id: "mine", name: "", sites }]));
      localStorage.setItem("ks.list", "mine");
      localStorage.setItem("ks.countries", "[]");
    }, SITES.map(([site]) => site));
    await page.goto(live.running().urlFor("main"));
    await page.waitForSelector("#root > .root-frame");
    await page.getByRole("button", { name: "Kestrelin", exact: true }).click();
    return page;
  }

  it("shows the first-use screen, then the right verdict per site, the counts, the scope and the impostor", async () => {
    const page = await openSibling();
    const panel = page.locator(".sibling-panel");
    await panel.getByRole("button", { name: "I understand" }).click();
    // The automatic-sharing question follows the first use; nothing leaves the lab.
    await page.getByRole("dialog", { name: "Share results automatically?" }).getByRole("button", { name: "No", exact: true }).click();

    // The connectivity check with the lab's own sites: the domestic one opens, the international one is cut.
    await panel.getByRole("button", { name: `Test ${SITES.length} sites` }).click();
    await panel.getByText("Test of ").waitFor({ timeout: 120_000 });
    // The sharing question comes once the run is saved, just after the result, and moves the cards
    // down: a click meant for one of them while it comes may land on the question instead.
    await panel.getByRole("button", { name: "Not now" }).waitFor();
    await panel.getByRole("region", { name: "Internet" }).getByRole("button", { name: "Change test sites" }).click();
    const editor = page.getByRole("dialog", { name: "Internet check sites" });
    await expect.poll(() => editor.getByLabel("International sites").isEnabled()).toBe(true);
    await editor.getByLabel("Domestic sites (optional)").fill("healthy.example");
    await editor.getByLabel("International sites").fill("sni.example\nnot a site at all");
    await editor.getByRole("button", { name: "Save" }).click();
    await expect.poll(() => editor.count()).toBe(0);

    await panel.getByRole("button", { name: `Test ${SITES.length} sites` }).click();
    await panel.getByRole("button", { name: new RegExp(`Testing \\d+ of ${SITES.length}`) }).waitFor();
    await panel.getByText("Test of ").waitFor({ timeout: 120_000 });
    const verdicts = await panel.locator(".sibling-result").evaluateAll((rows) =>
      rows.map((row) => [row.getAttribute("data-site"), row.querySelector(".sibling-badge")?.textContent ?? ""]));
    expect(verdicts).toEqual(SITES);
    expect(await panel.locator(".sibling-counts").textContent()).toBe(" · 2 open · 5 blocked · 3 other");
    const explanation = (site: string) => panel.locator(`.sibling-result[data-site="${site}"] .sibling-explain`).textContent();
    expect(await explanation("nodoh.example")).toBe(
      "Your DNS gives no address for it, and no other resolver could confirm that the name exists. It may be misspelt, or blocked.");
    expect(await explanation("nas.lan")).toContain("private-network address (192.168.1.20)");
    expect(await explanation("nxinject.example")).toMatch(/^Your DNS gives no address for it, though the name exists\./);

    const internet = panel.getByRole("region", { name: "Internet" });
    expect(await internet.locator("[data-scope]").getAttribute("data-scope")).toBe("domestic_only");
    expect(await internet.locator("[data-scope]").textContent()).toBe("National internet only");
    expect(await internet.textContent()).toContain("Your own test sites");

    const dns = panel.getByRole("region", { name: "DNS" });
    expect(await dns.locator("[data-dns-verdict]").getAttribute("data-dns-verdict")).toBe("redirected");
    expect(await dns.getByRole("listitem").allTextContents()).toContain("1.1.1.1 · fake");

    // The run was kept by the program.
    const runs = await page.evaluate(() => (window as unknown as { __VESSA__: { invoke(c: string): Promise<unknown[]> } }).__VESSA__.invoke("list_runs"));
    expect(runs.length).toBe(2);

    // Stopped at once: the sites already under way finish, the rest are never checked. The run
    // says it was stopped, here, in its record and in History, and is not offered for sharing.
    await panel.getByRole("button", { name: `Test ${SITES.length} sites` }).click();
    await panel.getByRole("button", { name: new RegExp(`Testing \\d+ of ${SITES.length}`) }).click();
    await panel.getByText("Test of ").waitFor({ timeout: 120_000 });
    await panel.getByRole("note").filter({ hasText: "Stopped before the end: not every site was tested." }).waitFor();
    expect(await panel.locator(".sibling-result .sibling-explain", { hasText: "\u2014" }).count()).toBeGreaterThan(0);
    expect(await page.getByText("Share this result?").count()).toBe(0);
    const saved = await page.evaluate(() => (window as unknown as { __VESSA__: { invoke(c: string): Promise<{ stopped?: boolean }[]> } }).__VESSA__.invoke("list_runs"));
    expect(saved.map((run) => run.stopped === true)).toEqual([true, false, false]);
    await panel.getByRole("tab", { name: "History" }).click();
    expect(await panel.locator(".history-run").first().textContent()).toContain(" · stopped");
    expect(await panel.locator(".history-run").nth(1).textContent()).not.toContain("stopped");
    await panel.getByRole("tab", { name: "Test" }).click();

    if (shots) {
      mkdirSync(shots, { recursive: true });
      await page.screenshot({ path: join(shots, "sibling-lab-1320x860.png"), animations: "disabled", caret: "hide" });
    }

    // The first-use screen does not come back.
    await page.reload();
    await page.getByRole("button", { name: "Kestrelin", exact: true }).click();
    expect(await page.locator(".sibling-panel").getByRole("tab", { name: "Test" }).getAttribute("aria-selected")).toBe("true");
    expect(await page.locator(".sibling-panel").getByRole("button", { name: "I understand" }).count()).toBe(0);
    await page.close();
  }, 200_000);
});
