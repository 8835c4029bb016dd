// The site-blocking panel's hold, history, sharing and community views and the promotion card in
// Chromium, mounted in a small stand-in frame (tests/browser/harness) over a stand-in native side:
// what a user sees and sends, that runs and the share queue outlive a reload, pictures at the
// window's size and at its minimum size, and nothing that scrolls sideways.
import { describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { holdText } from "../../src/i18n/hold-texts";
import { useHarnessPage } from "./harness-page";
import { useBuiltPage } from "./built-page";
import { installSiblingStandIn, type SiblingStandIn } from "./sibling-standin";
import { dashboardFixture, installFixedNative } from "./fixed-native";
import { matchPicture } from "./pictures";
import { SAVED_HOLDS, SAVED_RESULTS, storeSavedRun } from "./saved-run";

const harness = useHarnessPage();

async function openSibling(width = 1320, height = 860, options: SiblingStandIn = {}, fresh = true, query = ""): Promise<Page> {
  const page = await harness.browser().newPage();
  const errors: string[] = [];
  page.on("pageerror", (error) => errors.push(error.message));
  page.on("dialog", (dialog) => void dialog.dismiss());
  await page.setViewportSize({ width, height });
  await page.emulateMedia({ reducedMotion: "reduce" });
  await page.addInitScript(installSiblingStandIn, { holdDelayMs: 300, ...options });
  await page.goto(harness.url() + query);
  if (fresh) {
    // Local storage outlives the page in this profile: each test starts from an empty device.
    await page.evaluate(() => localStorage.clear());
    await page.reload();
  }
  await page.getByRole("tab", { name: "Test" }).waitFor();
  await page.evaluate(() => document.fonts.ready);
  expect(errors).toEqual([]);
  return page;
}

const stored = <T>(page: Page, key: string) => page.evaluate((name) => JSON.parse(localStorage.getItem(name) ?? "null"), key) as Promise<T>;

async function runList(page: Page) {
  await page.getByRole("button", { name: "Test 3 sites" }).click();
  await page.getByText("Test of ").waitFor();
}

async function expectNoSidewaysScroll(page: Page) {
  const widths = await page.evaluate(() => {
    const body = document.querySelector(".h-body")!;
    return { page: document.documentElement.scrollWidth, client: document.documentElement.clientWidth, body: body.scrollWidth, bodyClient: body.clientWidth };
  });
  expect(widths.page).toBeLessThanOrEqual(widths.client);
  expect(widths.body).toBeLessThanOrEqual(widths.bodyClient + 1);
}

describe("hold tests", () => {
  it("a run holds the automatic site, then shows its verdict, explanation, chart and log", async () => {
    // Long enough to see the spinner on a busy machine.
    const page = await openSibling(1320, 860, { holdDelayMs: 3000 });
    await page.getByRole("button", { name: "Test 3 sites" }).click();
    await page.locator('[data-site="cut.example"]').getByText("Holding one connection open, up to a minute…").waitFor();
    const head = page.getByRole("button", { name: "Cut after a few kilobytes" });
    await head.waitFor();
    await expect.poll(() => head.getAttribute("aria-expanded")).toBe("false");
    // Keyboard: the outcome's header is reachable and opens with Enter.
    await head.focus();
    await page.keyboard.press("Enter");
    const body = page.locator(".hold-body");
    await expect.poll(() => body.locator("p").allTextContents()).toEqual([
      "The connection worked for 240 ms and carried 16 kB, then nothing more arrived.",
      "The network cut it 4 s later.",
      "New connections work (2 of 2).",
      "This is a site that \"opens but hangs\": the page starts, then stops loading. A VPN usually helps.",
    ]);
    expect(await body.getByRole("img", { name: "Data received on the held connection, over time" }).locator("rect").count()).toBe(5);
    expect((await body.locator("pre").textContent())!.split("\n")[0]).toBe("cut.example/  10.9.0.20  20400 ms");
    // A finished site without an outcome offers the longer test; one press starts one test.
    const row = page.locator('[data-site="open.example"]');
    await row.getByRole("button", { name: "Test the connection longer" }).dblclick();
    await row.getByRole("button", { name: "The connection held" }).waitFor();
    const holds = (await page.evaluate(() => (window as unknown as { __vessaCalls: { command: string; args: { input?: { site: string } } }[] }).__vessaCalls))
      .filter((call) => call.command === "hold_test" && call.args.input?.site === "open.example");
    expect(holds).toHaveLength(1);
    await page.close();
  });

  it("typed sites get a hold-only run, compared under a second name, and are never shared", async () => {
    const page = await openSibling();
    await page.evaluate(() => localStorage.setItem("ks.autoShare", "1"));
    await page.getByRole("textbox", { name: "Test sites longer" }).fill("cut.example blocked.example");
    await page.locator("#hold-control").fill("not a site");
    await page.getByRole("button", { name: "Test", exact: true }).click();
    await page.getByRole("alert").getByText("That is not a site name.").waitFor();
    await page.locator("#hold-control").fill("cdn.example");
    expect(await page.getByRole("alert").count()).toBe(0);
    await page.getByRole("button", { name: "Test", exact: true }).click();
    await page.getByText("On the same address cdn.example keeps working: the network cuts this site by its name.").first().waitFor();
    await page.getByText("Test of ").waitFor();
    const commands = (await page.evaluate(() => (window as unknown as { __vessaCalls: { command: string }[] }).__vessaCalls)).map((call) => call.command);
    expect(commands.filter((command) => command === "hold_compare")).toHaveLength(2);
    expect(commands).not.toContain("share_preview");
    await page.close();
  });
});

describe("saved runs", () => {
  it("survive a reload, open again, export through the save dialog and import back from a chosen file, refusing one over the cap", async () => {
    const page = await openSibling();
    await runList(page);
    await page.reload();
    await page.getByRole("tab", { name: "History" }).click();
    const run = page.locator(".history-run");
    await expect.poll(() => run.count()).toBe(1);
    expect(await run.locator(".history-details").textContent()).toBe("DE · Lab Net · Harness list · 3 sites · 2 open · 1 blocked · 0 other");
    await run.getByRole("button", { name: /^Open: / }).click();
    await page.getByText("Test of ").waitFor();
    await page.getByRole("button", { name: "Cut after a few kilobytes" }).waitFor();
    await page.getByRole("button", { name: "Export JSON" }).click();
    await expect.poll(async () => Object.keys((await stored<Record<string, string>>(page, "standin.files")) ?? {})).toEqual([expect.stringMatching(/^\/saved\/vessa-kestrelin-\d{4}-\d{2}-\d{2}-\d{2}-\d{2}\.json$/)]);
    const files = await stored<Record<string, string>>(page, "standin.files");
    expect(JSON.parse(Object.values(files)[0]).results).toHaveLength(3);

    // A list goes out as a file and comes back in through the reader.
    await page.getByRole("button", { name: "Export list" }).click();
    await expect.poll(async () => Object.keys(await stored<Record<string, string>>(page, "standin.files")).length).toBe(2);
    const listPath = Object.keys(await stored<Record<string, string>>(page, "standin.files")).find((path) => path.includes("kestrelin-list-harness-list-"))!;
    expect(JSON.parse((await stored<Record<string, string>>(page, "standin.files"))[listPath])).toEqual({ name: "Harness list", sites: ["open.example", "blocked.example", "cut.example"] });
    // A browser tab has no open dialog: the browser's file chooser picks the file.
    await page.getByRole("button", { name: "Import list" }).click();
    const dialog = page.getByRole("dialog", { name: "Import a site list" });
    const choose = async (name: string, text: string) => {
      const [chooser] = await Promise.all([page.waitForEvent("filechooser"), dialog.getByRole("button", { name: "From file" }).click()]);
      await chooser.setFiles({ name, mimeType: "text/plain", buffer: Buffer.from(text) });
    };
    await choose("huge.txt", "x.example\n".repeat(100_001));
    await dialog.getByRole("alert").getByText("The file could not be read: file too large for a site list").waitFor();
    expect(await dialog.getByRole("textbox", { name: "Import a site list" }).inputValue()).toBe("");
    // Focus stays inside the dialog.
    for (let i = 0; i < 8; i++) await page.keyboard.press("Tab");
    expect(await page.evaluate(() => !!document.activeElement?.closest('[role="dialog"]'))).toBe(true);
    await choose("other.json", JSON.stringify({ name: "Other", sites: ["new.example", "open.example"] }));
    await dialog.getByRole("button", { name: 'Add to "Harness list" (2)' }).click();
    await page.getByText("1 new site added").waitFor();
    await page.getByText("Harness list (4)").waitFor();
    await page.close();
  });
});

describe("opening a saved run", () => {
  // How quickly it opens is the benchmark's figure (bench/saved-run.bench.ts).
  it("shows a run of 200 results, hold lines included", async () => {
    const page = await openSibling();
    await page.evaluate(storeSavedRun, SAVED_RESULTS);
    await page.reload();
    await page.getByRole("tab", { name: "History" }).click();
    await page.locator(".history-open").click();
    await expect.poll(() => page.locator(".h-row").count()).toBe(SAVED_RESULTS);
    await expect.poll(() => page.locator(".hold-box").count()).toBe(SAVED_HOLDS);
    await page.close();
  });
});

describe("sharing", () => {
  it("previews the report, sends it only after Send, and the community view shows names as text", async () => {
    const page = await openSibling();
    await page.evaluate(() => localStorage.setItem("ks.autoShare", "0"));
    await runList(page);
    await page.getByRole("heading", { name: "Share this result?" }).waitFor();
    await page.getByRole("button", { name: "Send this result" }).click();
    // The report reads as words: the network and each site's verdict; the data itself only on request.
    const preview = page.locator(".share-preview");
    await preview.waitFor();
    expect(await preview.locator("dt").allTextContents()).toContain("Connection");
    expect((await preview.locator(".share-preview-sites li").allTextContents()).sort()).toEqual([
      "blocked.exampleIP blocked", "cut.exampleopens", "open.exampleopens",
    ]);
    const data = preview.locator("pre");
    expect(await data.isVisible()).toBe(false);
    expect(await preview.innerText()).not.toContain('"schema"');
    await preview.getByText("Show the data as sent").click();
    const shown = JSON.parse((await data.textContent())!);
    expect(shown.sites.map((site: { site: string }) => site.site).sort()).toEqual(["blocked.example", "cut.example", "open.example"]);
    expect(await stored(page, "standin.sent")).toBeNull();
    await page.getByRole("button", { name: "Send", exact: true }).click();
    await page.getByText("Thank you for sharing.").waitFor();
    expect(await stored(page, "standin.sent")).toEqual([shown]);

    await page.getByRole("tab", { name: "All results" }).click();
    await page.getByText("14 reports · 2 networks · 3 sites").waitFor();
    expect(await page.locator(".explorer img").count()).toBe(0);
    await page.getByText("<img src=x onerror=alert(1)>").waitFor();
    expect(await page.getByRole("combobox", { name: "Country" }).locator("option").allTextContents()).toEqual(["France", "Germany"]);
    await page.close();
  });

  it("says when the build has no report service, and the waiting report outlives a reload", async () => {
    const page = await openSibling(1320, 860, { noService: true });
    await page.evaluate(() => localStorage.setItem("ks.autoShare", "1"));
    await runList(page);
    await expect.poll(async () => ((await stored<unknown[]>(page, "ks.shareQueue")) ?? []).length).toBe(1);
    await page.getByRole("tab", { name: "All results" }).click();
    await page.getByText("This build has no report service configured: nothing is sent and nothing can be loaded.").first().waitFor();
    await page.reload();
    expect(await stored<unknown[]>(page, "ks.shareQueue")).toHaveLength(1);
    await page.close();

    // The same device with a service: the waiting report goes out when the panel is built.
    const served = await openSibling(1320, 860, {}, false);
    await expect.poll(async () => ((await stored<unknown[]>(served, "standin.sent")) ?? []).length).toBe(1);
    expect(await stored(served, "ks.shareQueue")).toEqual([]);
    await served.close();
  });

  it("drops a waiting report that the native side refuses, with a message, and sends the rest", async () => {
    const page = await openSibling();
    await page.evaluate(() => {
      localStorage.setItem("ks.autoShare", "1");
      localStorage.setItem("ks.shareQueue", JSON.stringify([{ schema: 1, sites: [{ site: "refused.example" }] }, { schema: 1, sites: [{ site: "open.example" }] }]));
    });
    await page.reload();
    await page.getByRole("tab", { name: "All results" }).click();
    await page.getByText("A waiting report was refused and removed from the queue: the site refused.example may not be shared").waitFor();
    expect(await stored(page, "ks.shareQueue")).toEqual([]);
    expect(await stored(page, "standin.sent")).toEqual([{ schema: 1, sites: [{ site: "open.example" }] }]);
    await page.close();
  });
});

describe("pictures", () => {
  it.each([
    [1320, 860],
    [380, 560],
  ])("the Test, History and All results views at %d×%d", async (width, height) => {
    const page = await openSibling(width, height, { promo: true, holdDelayMs: 0 });
    await page.evaluate(() => localStorage.setItem("ks.autoShare", "0"));
    await runList(page);
    await page.getByRole("button", { name: "Cut after a few kilobytes" }).click();
    await page.locator(".promo-card").waitFor();
    // Times of day change from run to run: the pictures show a fixed one.
    await page.evaluate(() => {
      for (const element of document.querySelectorAll(".run-bar-when span, .history-when")) element.textContent = "Dec 15, 05:30:00 AM";
    });
    await expectNoSidewaysScroll(page);
    await matchPicture(page, `sibling-views-test-${width}x${height}`);
    await page.getByRole("tab", { name: "History" }).click();
    await page.locator(".history-run").waitFor();
    await page.evaluate(() => {
      for (const element of document.querySelectorAll(".history-when")) element.textContent = "Dec 15, 05:30:00 AM";
    });
    await expectNoSidewaysScroll(page);
    await matchPicture(page, `sibling-history-${width}x${height}`);
    await page.getByRole("tab", { name: "All results" }).click();
    await page.getByText("14 reports · 2 networks · 3 sites").waitFor();
    await expectNoSidewaysScroll(page);
    await matchPicture(page, `sibling-all-${width}x${height}`);
    await page.close();
  });
});

describe("right to left", () => {
  it("mirrors the views but keeps the chart, the log and site names left to right", async () => {
    const page = await openSibling(380, 560, { promo: true, holdDelayMs: 0 }, true, "?lang=fa");
    await runList(page);
    await page.getByRole("button", { name: holdText("fa", "hold.cut_after_bytes.title") }).click();
    const layout = await page.evaluate(() => ({
      dir: document.documentElement.dir,
      chart: getComputedStyle(document.querySelector(".hold-chart")!).direction,
      log: getComputedStyle(document.querySelector(".hold-log")!).direction,
      arrow: getComputedStyle(document.querySelector(".promo-arrow")!).transform,
      found: document.querySelector(".hold-body p")!.textContent,
    }));
    expect(layout).toMatchObject({ dir: "rtl", chart: "ltr", log: "ltr", arrow: "matrix(-1, 0, 0, 1, 0, 0)" });
    // Figures sit in their own isolates inside the sentence.
    expect(layout.found).toMatch(/\u2068[^\u2069]+\u2069/);
    await expectNoSidewaysScroll(page);
    await page.close();
  });
});

describe("promotion card on the dashboard", () => {
  const built = useBuiltPage();

  it("stands at the bottom of the grid, opens only its secure page, and stays hidden once closed", async () => {
    const page = await built.browser().newPage();
    await page.setViewportSize({ width: 1320, height: 860 });
    await page.addInitScript(() => {
      (window as unknown as Record<string, unknown>).__vessaAnswers = {
        promo_pick: () => ({ kind: "sponsor", id: "s", name: "<b>Lab</b> sponsor", pitch: { en: "A pitch" }, url: "https://sponsor.example/", label: null, iconDataUri: null }),
      };
    });
    await page.addInitScript(installFixedNative, dashboardFixture());
    await page.goto(built.url());
    const card = page.locator(".dash-grid > .promo-card");
    await card.waitFor();
    expect(await card.locator("b").count()).toBe(0);
    expect(await card.locator(".promo-name").textContent()).toBe("<b>Lab</b> sponsor");
    expect(await card.locator(".promo-kind").textContent()).toBe("Sponsor");
    const widths = await page.evaluate(() => ({ card: document.querySelector(".promo-card")!.getBoundingClientRect().width, grid: document.querySelector(".dash-grid")!.getBoundingClientRect().width }));
    expect(widths.card).toBeGreaterThan(widths.grid * 0.9);
    await card.getByRole("button", { name: "Sponsor: <b>Lab</b> sponsor" }).click();
    const opened = await page.evaluate(() => (window as unknown as { __vessaCalls: { command: string; args: { url?: string } }[] }).__vessaCalls.filter((call) => call.command === "plugin:opener|open_url"));
    expect(opened.map((call) => call.args.url)).toEqual(["https://sponsor.example/"]);
    await card.getByRole("button", { name: "Hide for now" }).click();
    expect(await page.locator(".promo-card").count()).toBe(0);
    await page.close();
  });
});
