// The site-blocking panel in Chromium on fixed answers: the first-use screen, a run streaming its
// verdicts with the summary counts, Stop, the connectivity and DNS cards, the lists, keyboard use,
// and pictures of each view at the window's size and at its minimum size. The run against the
// real program in the lab is sibling-lab.browser.test.ts.
import { describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { useBuiltPage } from "./built-page";
import { siblingTable } from "../../src/i18n/sibling-texts";
import { textFormatter } from "../../src/i18n/dashboard-texts";
import { PANEL_SITES } from "./sibling-fixture";
import { openSiblingPage, type SiblingPageOptions } from "./sibling-page";
import { matchPicture } from "./pictures";

const built = useBuiltPage();

const openPage = (width: number, height: number, options: SiblingPageOptions = {}) => openSiblingPage(built, width, height, options);
// Lets the checks of a page opened with `hold` answer.
const releaseChecks = (page: Page) => page.evaluate(() => (window as unknown as { __siblingRelease: () => void }).__siblingRelease());

async function openSibling(page: Page): Promise<void> {
  await page.getByRole("button", { name: "Kestrelin" }).click();
  await page.getByRole("tablist").waitFor();
}

async function runGeneral(page: Page): Promise<void> {
  await page.getByRole("button", { name: /^Test 11 sites$/ }).click();
  await page.getByText("Test of ").waitFor();
}

const panel = (page: Page) => page.locator(".sibling-panel");
const rowOf = (page: Page, site: string) => page.locator(`.sibling-result[data-site="${site}"]`);
const pageErrors = (page: Page) => (page as unknown as { errors: string[] }).errors;

describe("the site-blocking panel on fixed answers", () => {
  it("shows the first-use screen once, and opens on Test after it is accepted", async () => {
    const page = await openPage(1320, 860, { accepted: false });
    await openSibling(page);
    expect(await page.getByRole("tab", { name: "Safety & help" }).getAttribute("aria-selected")).toBe("true");
    const card = page.locator("#sibling-view-about");
    expect(await card.getByRole("listitem").count()).toBe(5);
    expect(await card.textContent()).toContain("Kestrelin (Vessa) 0.9.98 · ");
    await matchPicture(page, "sibling-about-1320x860");
    await page.getByRole("button", { name: "I understand" }).click();
    expect(await page.getByRole("tab", { name: "Test" }).getAttribute("aria-selected")).toBe("true");
    // Once accepted, the automatic-sharing question comes by itself; it is answered once.
    await page.getByRole("dialog", { name: "Share results automatically?" }).getByRole("button", { name: "No", exact: true }).click();
    expect(await page.evaluate(() => localStorage.getItem("ks.accepted"))).toBe("1");
    await page.reload();
    await openSibling(page);
    expect(await page.getByRole("tab", { name: "Test" }).getAttribute("aria-selected")).toBe("true");
    await page.getByRole("tab", { name: "Safety & help" }).click();
    expect(await page.getByRole("button", { name: "I understand" }).count()).toBe(0);
    expect(pageErrors(page)).toEqual([]);
    await page.close();
  });

  it("runs the list: each site's verdict, where it was stopped, and the summary counts", async () => {
    const page = await openPage(1320, 860);
    await openSibling(page);
    // The connection's country (Iran) was picked as the first country list; default-off sites stay off.
    await page.getByRole("button", { name: "Iran", exact: true }).waitFor();
    expect(await page.getByRole("button", { name: "Site list (11 of 12)" }).count()).toBe(1);
    await runGeneral(page);
    for (const [site, , label] of PANEL_SITES) expect(await rowOf(page, site).locator(".sibling-badge").textContent(), site).toBe(label);
    expect(await page.locator(".sibling-counts").textContent()).toBe(" · 2 open · 6 blocked · 2 other");
    expect(await rowOf(page, "bogon.example").textContent()).toContain("(127.0.0.1) instead of the site's. It opens with its real address: changing DNS is enough (e.g. 1.1.1.1).");
    expect(await rowOf(page, "sni.example").textContent()).toContain("filtering by name (SNI)");
    await matchPicture(page, "sibling-results-1320x860");
    // The home-only site names the far network as text, not markup, in its raw report and explanation.
    await rowOf(page, "ru-only.example").locator(".sibling-result-head").click();
    expect(await rowOf(page, "ru-only.example").locator(".sibling-raw").textContent()).toContain("Network: AS64500 <img src=x onerror=window.__injected=1> (RU)");
    expect(await page.locator(".sibling-result img").count()).toBe(0);
    expect(await page.evaluate(() => (window as unknown as { __injected?: number }).__injected)).toBeUndefined();
    // A site that is switched off is not tested; a site without an answer reads "—".
    expect(await rowOf(page, "cdn-a.example").count()).toBe(0);
    expect(await rowOf(page, "cdn-b.example").locator(".sibling-explain").textContent()).toBe("\u2014");
    const run = await page.evaluate(() => (window as unknown as { __vessaCalls: { command: string; args: { run?: Record<string, unknown> } }[] }).__vessaCalls
      .find((call) => call.command === "save_run")?.args.run);
    expect(run).toMatchObject({ app: "vessa", appVersion: "0.9.98", country: "OTHER", listName: "General", network: { country: "DE" } });
    expect(pageErrors(page)).toEqual([]);
    await page.close();
  });

  it("shows the connectivity scope and the DNS impostor, and opens the test-sites editor", async () => {
    const page = await openPage(1320, 860);
    await openSibling(page);
    await runGeneral(page);
    const internet = page.getByRole("region", { name: "Internet" });
    expect(await internet.locator("[data-scope]").textContent()).toBe("National internet only");
    expect(await internet.textContent()).toContain("domestic 2/2 · international 0/2");
    await internet.getByRole("button", { name: /National internet only/ }).click();
    expect(await internet.getByText("Domestic sites", { exact: true }).count()).toBe(1);
    const dnsCard = page.getByRole("region", { name: "DNS" });
    expect(await dnsCard.locator("[data-dns-verdict]").getAttribute("data-dns-verdict")).toBe("redirected");
    // The network's name is set apart from the country in the sentence (invisible marks).
    expect((await dnsCard.textContent())!.replace(/[\u2066-\u2069]/g, "")).toContain("The answers come from a resolver at Lab Transit (Germany).");
    expect((await dnsCard.getByRole("listitem").allTextContents()).map((text) => text.replace(/[\u2066-\u2069]/g, ""))).toEqual([
      "This device's DNS 192.168.1.1 → Lab Transit (Germany)", "1.1.1.1 · fake", "8.8.8.8 · real",
    ]);
    await matchPicture(page, "sibling-network-1320x860");

    await internet.getByRole("button", { name: "Change test sites" }).click();
    const dialog = page.getByRole("dialog", { name: "Internet check sites" });
    await expect.poll(() => dialog.getByLabel("International sites").inputValue()).toBe("i1.example\ni2.example");
    await matchPicture(page, "sibling-test-sites-1320x860");
    // Focus stays in the dialog.
    for (let i = 0; i < 8; i++) await page.keyboard.press("Tab");
    expect(await page.evaluate(() => Boolean(document.activeElement?.closest("[role=dialog]")))).toBe(true);
    await dialog.getByLabel("International sites").fill("one.example\nnot a site\n");
    await dialog.getByLabel("Domestic sites (optional)").fill("");
    await dialog.getByRole("button", { name: "Save" }).click();
    await expect.poll(() => dialog.count()).toBe(0);
    const saved = await page.evaluate(() => (window as unknown as { __vessaCalls: { command: string; args: { settings?: { internetCheck?: unknown } } }[] }).__vessaCalls
      .filter((call) => call.command === "update_settings").map((call) => call.args.settings?.internetCheck));
    expect(saved).toEqual([{ domestic: [], international: ["one.example"] }]);
    await page.close();
  });

  it("Stop lets the running checks finish and tests no further site; closing keeps the run, marked stopped", async () => {
    // The connectivity and DNS steps fail on this native side.
    const page = await openPage(1320, 860, { hold: true, failing: ["check_connectivity", "dns_interception"] });
    await openSibling(page);
    await page.getByRole("button", { name: /^Test 11 sites$/ }).click();
    await page.getByRole("button", { name: /Testing 0 of 11/ }).waitFor();
    expect(await page.locator(".sibling-result .sibling-spin").count()).toBe(4);
    // Still going: the failed steps read as under way, not as failed.
    expect(await page.getByRole("region", { name: "Internet" }).textContent()).toContain("Checking…");
    await page.getByRole("button", { name: /Stop/ }).click();
    await releaseChecks(page);
    // Closing and reopening the panel shows the same run.
    await panel(page).getByRole("button", { name: "Close", exact: true }).click();
    expect(await page.locator(".sibling-panel").isHidden()).toBe(true);
    expect(await page.evaluate(() => document.activeElement?.getAttribute("aria-label"))).toBe("Kestrelin");
    await openSibling(page);
    await page.getByText("Test of ").waitFor();
    const checked = await page.evaluate(() => (window as unknown as { __vessaCalls: { command: string }[] }).__vessaCalls.filter((call) => call.command === "check_site").length);
    expect(checked).toBe(4);
    expect(await page.locator(".sibling-counts").textContent()).toBe(" · 1 open · 2 blocked · 1 other");
    expect(await page.locator(".sibling-explain", { hasText: /^\u2014$/ }).count()).toBe(7);
    // Each row's icons are pictures drawn in the colour the row's text has there (a tone's, the
    // row's own or the link's), as an inline icon in the text's colour would be.
    const icons = await page.evaluate(() => [...document.querySelectorAll(".sibling-result .drawn-icon")].map((icon) => {
      const stroke = /stroke="([^"]+)"/.exec(decodeURIComponent(getComputedStyle(icon).backgroundImage))?.[1] ?? "none";
      const probe = document.createElement("span");
      probe.style.color = stroke;
      icon.after(probe);
      const drawn = getComputedStyle(probe).color;
      probe.remove();
      return { text: getComputedStyle(icon).color, drawn };
    }));
    // A state icon a row, a chevron and a hold-test link for each of the four results.
    expect(icons.length).toBe(11 + 4 + 4);
    expect(icons.filter((icon) => icon.drawn !== icon.text)).toEqual([]);
    // Every picture the rows draw was built before the run, where nobody sees it.
    const unbuilt = await page.evaluate(() => {
      const ahead = new Set([...document.querySelectorAll(".drawn-icons-ahead .drawn-icon")].map((icon) => getComputedStyle(icon).backgroundImage));
      return [...document.querySelectorAll(".sibling-result .drawn-icon")].map((icon) => getComputedStyle(icon).backgroundImage).filter((picture) => !ahead.has(picture));
    });
    expect(unbuilt).toEqual([]);
    // The run says it was stopped, in the view and in its record, and is not shared (sharing is on here).
    expect(await panel(page).getByRole("note").textContent()).toBe("Stopped before the end: not every site was tested.");
    const calls = await page.evaluate(() => (window as unknown as { __vessaCalls: { command: string; args: { run?: { stopped?: boolean } } }[] }).__vessaCalls);
    expect(calls.find((call) => call.command === "save_run")?.args.run?.stopped).toBe(true);
    expect(calls.filter((call) => call.command === "share_preview")).toEqual([]);
    // The steps that failed say so once the run is over, instead of "Checking…" for good.
    for (const card of ["Internet", "DNS"]) {
      const region = page.getByRole("region", { name: card });
      expect(await region.locator("[data-step-state]").textContent(), card).toBe("This check could not be completed.");
    }
    await page.close();
  });

  it("the closed panel's spinners rest while its run goes on, and turn again when it opens", async () => {
    const page = await openPage(1320, 860, { delay: 60_000 });
    await page.emulateMedia({ reducedMotion: "no-preference" });
    await openSibling(page);
    await page.getByRole("button", { name: /^Test 11 sites$/ }).click();
    await page.getByRole("button", { name: /Testing 0 of 11/ }).waitFor();
    const turning = () => page.evaluate(() => document.getAnimations()
      .filter((animation) => (animation as CSSAnimation).animationName === "spin" && animation.playState === "running").length);
    // Four sites checked at once, and the run's own button.
    expect(await turning()).toBe(5);
    await panel(page).getByRole("button", { name: "Close", exact: true }).click();
    expect(await turning()).toBe(0);
    await openSibling(page);
    expect(await turning()).toBe(5);
    await page.close();
  });

  it("lists: adding to My list, a new list, switching sites, and Escape closes only the settings popover", async () => {
    const page = await openPage(1320, 860);
    await openSibling(page);
    const add = page.getByRole("textbox", { name: 'add a site to "My list"' });
    await add.fill("not a site");
    await add.press("Enter");
    await page.getByRole("alert").filter({ hasText: "That is not a site name or address" }).waitFor();
    await add.fill("Example.org");
    await add.press("Enter");
    await page.getByText('Added to "My list"').waitFor();
    await page.getByRole("button", { name: "My list", exact: true }).click();
    expect(await page.getByRole("button", { name: /^Test 1 site$/ }).count()).toBe(1);
    await page.getByRole("button", { name: "New list" }).click();
    // The name field takes focus when it appears; typing starts once it has it.
    await expect.poll(() => page.evaluate(() => document.activeElement?.getAttribute("aria-label"))).toBe("List name, e.g. Social networks");
    await page.keyboard.type("Work");
    await page.keyboard.press("Enter");
    expect(await page.getByRole("button", { name: "Work", exact: true }).getAttribute("aria-pressed")).toBe("true");
    expect(await page.getByText("This list is empty. Add sites above, or import a list.").count()).toBe(1);
    await page.getByRole("button", { name: "Delete list" }).click();
    await page.getByText('Delete the list "Work"?').waitFor();
    await page.getByRole("button", { name: "Delete list" }).click();
    expect(await page.getByRole("button", { name: "General", exact: true }).getAttribute("aria-pressed")).toBe("true");
    await page.getByRole("button", { name: "None" }).click();
    expect(await page.getByRole("button", { name: "Test 0 sites" }).isDisabled()).toBe(true);
    await page.getByRole("button", { name: "Reset" }).click();
    // The confirmation goes away by itself.
    await page.getByText('Added to "My list"').waitFor({ state: "detached" });
    await matchPicture(page, "sibling-lists-1320x860");

    await panel(page).getByRole("button", { name: "Settings", exact: true }).click();
    const popover = page.getByRole("dialog");
    await popover.getByText("Country lists").waitFor();
    await popover.getByRole("checkbox", { name: "Russia" }).check();
    await matchPicture(page, "sibling-settings-1320x860");
    await page.keyboard.press("Escape");
    expect(await popover.count()).toBe(0);
    expect(await page.locator(".sibling-panel").isVisible()).toBe(true);
    expect(await page.getByRole("button", { name: "Russia", exact: true }).count()).toBe(1);
    await page.close();
  });

  it.each([
    ["sibling-test-380x560", "test"],
    ["sibling-results-380x560", "results"],
    ["sibling-about-380x560", "about"],
  ])("%s fits the minimum window without sideways scrolling", async (name, view) => {
    const page = await openPage(380, 560, { accepted: view !== "about" });
    await openSibling(page);
    if (view === "results") {
      await runGeneral(page);
      await page.locator(".sibling-results").evaluate((element) => element.scrollIntoView({ block: "start" }));
    }
    const widths = await page.evaluate(() => [...document.querySelectorAll<HTMLElement>(".sibling-body, .sibling-header, .sibling-tabs")]
      .map((element) => element.scrollWidth - element.clientWidth));
    expect(widths.every((overflow) => overflow <= 0)).toBe(true);
    await matchPicture(page, name);
    await page.close();
  });

  it("shows right-to-left content under a left-to-right header in Persian, with Persian texts", async () => {
    const page = await openPage(1320, 860, { language: "fa" });
    await openSibling(page);
    expect(await page.locator(".sibling-panel").getAttribute("dir")).toBe("rtl");
    expect(await page.locator(".sibling-header").getAttribute("dir")).toBe("ltr");
    expect(await page.getByRole("tab", { name: siblingTable("fa").tabHistory }).count()).toBe(1);
    await page.close();
  });

  it("keeps each site's name beside its verdict in right-to-left rows", async () => {
    const page = await openPage(1320, 860, { language: "fa" });
    await openSibling(page);
    await page.getByRole("button", { name: textFormatter("fa")(siblingTable("fa").run, { sites: 11 }) }).click();
    await page.locator(".run-bar").waitFor();
    // The name's own text, not its box, ends at the row's start side (the right), by the verdict.
    const gaps = await page.evaluate(() => [...document.querySelectorAll<HTMLElement>(".sibling-result")].map((row) => {
      const name = row.querySelector(".sibling-site")!;
      const range = document.createRange();
      range.selectNodeContents(name);
      const text = range.getBoundingClientRect();
      const column = row.querySelector(".sibling-result-text")!.getBoundingClientRect();
      return Math.round(column.right - text.right);
    }));
    expect(gaps.length).toBeGreaterThan(5);
    for (const gap of gaps) expect(gap).toBeLessThanOrEqual(1);
    await page.close();
  });

  it("Tab goes round the panel past the promotion card to its header, never to the page behind", async () => {
    const page = await openPage(1320, 860, { promo: PROMO });
    await openSibling(page);
    await page.getByRole("button", { name: "Hide for now" }).focus();
    await page.keyboard.press("Tab");
    expect(await page.evaluate(() => [document.activeElement?.closest(".sibling-header") !== null, document.activeElement?.getAttribute("aria-label")]))
      .toEqual([true, "Settings"]);
    await page.keyboard.press("Shift+Tab");
    expect(await page.evaluate(() => document.activeElement?.getAttribute("aria-label"))).toBe("Hide for now");
    await page.close();
  });

  it("Escape in the sharing question opened from the settings gives focus back to the switch", async () => {
    const page = await openPage(1320, 860);
    await page.evaluate(() => localStorage.setItem("ks.autoShare", "0"));
    await openSibling(page);
    await panel(page).getByRole("button", { name: "Settings", exact: true }).click();
    const toggle = page.getByRole("checkbox", { name: "Share results automatically" });
    await toggle.click();
    const question = page.getByRole("dialog", { name: "Share results automatically?" });
    await question.waitFor();
    await page.keyboard.press("Escape");
    await question.waitFor({ state: "detached" });
    expect(await toggle.isVisible()).toBe(true);
    expect(await toggle.evaluate((box) => box === document.activeElement)).toBe(true);
    expect(await page.evaluate(() => localStorage.getItem("ks.autoShare"))).toBe("0");
    await page.close();
  });

  it("at the minimum size the view keeps most of the height, and the promotion's words are whole", async () => {
    const page = await openPage(380, 560, { promo: PROMO });
    await openSibling(page);
    const card = page.locator(".sibling-promo .promo-card");
    await card.waitFor();
    const box = await page.evaluate(() => {
      const body = document.querySelector(".sibling-body")!.getBoundingClientRect();
      const pitch = document.querySelector<HTMLElement>(".sibling-promo .promo-pitch")!;
      const card = document.querySelector(".sibling-promo .promo-card")!.getBoundingClientRect();
      const text = pitch.getBoundingClientRect();
      return {
        body: body.height,
        clipped: pitch.scrollWidth > pitch.clientWidth || pitch.scrollHeight > pitch.clientHeight,
        inside: text.left >= card.left && text.right <= card.right && text.bottom <= card.bottom,
      };
    });
    expect(box.body).toBeGreaterThanOrEqual(0.7 * 560);
    expect(box).toMatchObject({ clipped: false, inside: true });
    await page.close();
  });

  it("at the minimum size each tab opens at its top: after the safety text is accepted, and after another tab was scrolled", async () => {
    const page = await openPage(380, 560, { accepted: false });
    await openSibling(page);
    const body = page.locator(".sibling-body");
    const scrolled = () => body.evaluate((element) => element.scrollTop);
    const scrollToEnd = () => body.evaluate((element) => {
      element.scrollTop = element.scrollHeight;
      return element.scrollTop;
    });
    // The button is under the five points, the footer under it: the view is read to its end.
    expect(await scrollToEnd()).toBeGreaterThan(0);
    await page.getByRole("button", { name: "I understand" }).click();
    expect(await page.getByRole("tab", { name: "Test" }).getAttribute("aria-selected")).toBe("true");
    await page.getByRole("dialog", { name: "Share results automatically?" }).getByRole("button", { name: "No", exact: true }).click();
    expect(await scrolled()).toBe(0);
    // The list chooser shows whole under the tab bar.
    const chooser = await page.locator(".sibling-chooser").boundingBox();
    const tabs = await page.getByRole("tablist").boundingBox();
    expect(chooser!.y).toBeGreaterThanOrEqual(tabs!.y + tabs!.height);
    for (const tab of ["Safety & help", "Test"]) {
      expect(await scrollToEnd()).toBeGreaterThan(0);
      await page.getByRole("tab", { name: tab }).click();
      expect(await scrolled(), tab).toBe(0);
    }
    // Closing and reopening the panel keeps the tab where it was.
    const place = await scrollToEnd();
    await panel(page).getByRole("button", { name: "Close", exact: true }).click();
    await openSibling(page);
    expect(await scrolled()).toBe(place);
    expect(pageErrors(page)).toEqual([]);
    await page.close();
  });

  it("keeps Import list and Export list during a run, and History says why a saved test does not open then", async () => {
    const page = await openPage(1320, 860, { hold: true });
    await page.evaluate((run) => {
      (window as unknown as { __vessaAnswers: Record<string, () => unknown> }).__vessaAnswers.list_runs = () => [run];
    }, SAVED_RUN);
    await openSibling(page);
    await page.getByRole("button", { name: /^Test 11 sites$/ }).click();
    await page.getByRole("button", { name: /Testing 0 of 11/ }).waitFor();
    expect(await page.getByRole("button", { name: "Export list" }).isEnabled()).toBe(true);
    await page.getByRole("button", { name: "Import list" }).click();
    const dialog = page.getByRole("dialog", { name: "Import a site list" });
    await dialog.waitFor();
    await dialog.getByRole("button", { name: "Close" }).click();
    await page.getByRole("tab", { name: "History" }).click();
    await page.getByRole("button", { name: /^Open: / }).click();
    await page.getByRole("status").filter({ hasText: "A test is running. Saved tests open once it has finished." }).waitFor();
    expect(await page.getByRole("tab", { name: "History" }).getAttribute("aria-selected")).toBe("true");
    await page.close();
  });

  it("locks the list a run tests and says why, and once another list is chosen names the run's list over its results", async () => {
    const page = await openPage(1320, 860, { hold: true });
    await openSibling(page);
    await page.getByRole("button", { name: "New list" }).click();
    await expect.poll(() => page.evaluate(() => document.activeElement?.getAttribute("aria-label"))).toBe("List name, e.g. Social networks");
    await page.keyboard.type("Work");
    await page.keyboard.press("Enter");
    const add = page.getByRole("textbox", { name: /^add a site, e\.g\. / });
    for (const site of ["healthy.example", "sni.example", "bogon.example", "blackhole.example"]) {
      await add.fill(site);
      await add.press("Enter");
      await page.getByRole("checkbox", { name: site }).waitFor();
    }
    await page.getByRole("button", { name: "Test 4 sites" }).click();
    await page.getByRole("button", { name: /Testing 0 of 4/ }).waitFor();
    const reason = "This list is being tested: it can be changed once the test ends.";
    const locked = [
      page.getByRole("button", { name: "Work", exact: true }),
      page.getByRole("button", { name: "New list" }),
      page.getByRole("button", { name: "Rename" }),
      page.getByRole("button", { name: "Delete list" }),
      add,
      page.getByRole("button", { name: "Add", exact: true }),
      page.getByRole("button", { name: "All", exact: true }),
      page.getByRole("button", { name: "None", exact: true }),
      page.getByRole("checkbox", { name: "sni.example" }),
      page.getByRole("button", { name: "Delete sni.example" }),
    ];
    // The explanation a control carries, or the group it is locked with.
    const explanation = (control: (typeof locked)[number]) => control.evaluate((element) => {
      const described = element.closest("[aria-describedby]");
      const ids = described?.getAttribute("aria-describedby")?.split(" ") ?? [];
      return ids.map((id) => document.getElementById(id)?.textContent ?? "").join(" ");
    });
    for (const control of locked) {
      expect(await control.isDisabled()).toBe(true);
      expect(await explanation(control)).toBe(reason);
    }
    expect(await page.getByText(reason, { exact: true }).isVisible()).toBe(true);
    // The import can start a new list beside the run's, but adds nothing to the run's list.
    await page.getByRole("button", { name: "Import list" }).click();
    const dialog = page.getByRole("dialog", { name: "Import a site list" });
    await dialog.getByRole("textbox", { name: "Import a site list" }).fill("x.example");
    const addTo = dialog.getByRole("button", { name: /^Add to "Work"/ });
    await expect.poll(() => addTo.textContent()).toBe('Add to "Work" (1)');
    expect(await addTo.isDisabled()).toBe(true);
    expect(await explanation(addTo)).toBe(reason);
    await dialog.getByRole("textbox", { name: "Name for the new list" }).fill("Later");
    expect(await dialog.getByRole("button", { name: "Import as a new list" }).isEnabled()).toBe(true);
    await dialog.getByRole("button", { name: "Close" }).click();

    // Once the run has ended, everything is open again and the note is gone.
    await releaseChecks(page);
    await page.getByRole("button", { name: "Test 4 sites" }).waitFor();
    for (const control of locked) {
      expect(await control.isEnabled()).toBe(true);
      expect(await explanation(control)).toBe("");
    }
    expect(await page.getByText(reason, { exact: true }).count()).toBe(0);
    // Another list chosen after the run: the results stay the run's, and their heading says whose.
    await page.getByRole("button", { name: "General", exact: true }).click();
    await page.getByRole("button", { name: "Test 11 sites" }).waitFor();
    expect(await page.locator(".sibling-result").count()).toBe(4);
    expect(await page.locator(".run-bar-when").textContent()).toMatch(/^Test of "Work" · /);
    expect(pageErrors(page)).toEqual([]);
    await page.close();
  });

  it("in a build without a report service, offers no sharing at all", async () => {
    const page = await openPage(1320, 860, { noService: true });
    // Sharing never chosen: a build with a service would ask at once.
    await page.evaluate(() => localStorage.removeItem("ks.autoShare"));
    await openSibling(page);
    await runGeneral(page);
    expect(await page.getByRole("dialog", { name: "Share results automatically?" }).count()).toBe(0);
    await page.evaluate(() => localStorage.setItem("ks.autoShare", "0"));
    await runGeneral(page);
    expect(await page.getByText("Share this result?").count()).toBe(0);
    expect(await page.getByText("Your result helps people").count()).toBe(0);
    await panel(page).getByRole("button", { name: "Settings", exact: true }).click();
    expect(await page.getByRole("checkbox", { name: "Share results automatically" }).count()).toBe(0);
    await page.getByText("This build has no report service configured", { exact: false }).waitFor();
    await page.keyboard.press("Escape");
    await page.getByRole("tab", { name: "Safety & help" }).click();
    expect(await page.locator(".sibling-footer").textContent()).toBe("Kestrelin (Vessa) 0.9.98");
    const commands = await page.evaluate(() => (window as unknown as { __vessaCalls: { command: string }[] }).__vessaCalls.map((call) => call.command));
    expect(commands.filter((command) => command.startsWith("share_"))).toEqual([]);
    await page.close();
  });
});

const PROMO = {
  kind: "house", id: "verrow", name: "Verrow", pitch: { en: "Send files between your own devices, directly." },
  url: "https://tavrin.app/verrow", label: null, iconDataUri: null,
};

const SAVED_RUN = {
  id: "1765776600000", app: "vessa", startedAt: 1_765_776_600_000, finishedAt: 1_765_776_660_000, appVersion: "0.9.98", country: "OTHER",
  listName: "General", network: { country: "DE", asn: 3320, asOrganization: "Lab Telekom" }, connectivity: null, dns: null,
  sites: [{ site: "healthy.example", category: "social" }], results: [{ site: "healthy.example", verdict: "ok", ms: 120 }],
};
