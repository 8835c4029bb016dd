// The dashboard, a tool, the diagnose view and the site-blocking panel in German, Arabic, Persian,
// Chinese, Russian and Hindi, at the window's size and at its minimum: stored pictures, no text
// sticking out of its box, nothing scrolling sideways and no English left in the view beyond
// technical words.
import { describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { dashboardTable, textFormatter } from "../../src/i18n/dashboard-texts";
import { LANGUAGES as ALL_LANGUAGES, type LanguageCode } from "../../src/i18n/languages";
import { siblingTable } from "../../src/i18n/sibling-texts";
import { cutLineReport } from "../../src/views/diagnose/fixtures";
import { useBuiltPage } from "./built-page";
import { diagnoseCalls, emit, finish, openDiagnoseDashboard } from "./diagnose-page";
import { openFixedDashboard } from "./fixed-dashboard";
import { openSiblingPage } from "./sibling-page";
import { tableWords } from "../../src/test-support/table-texts";
import { matchPicture } from "./pictures";

const built = useBuiltPage();

const LANGUAGES: readonly LanguageCode[] = ["de", "ar", "fa", "zh", "ru", "hi"];
const SIZES = [["1320x860", 1320, 860], ["380x560", 380, 560]] as const;

// Texts that stand out of their box or are cut by a box around them: each text node's extent
// against the nearest box that is not a plain inline element, then what of it shows there
// against every box further out that hides its overflow, up to the first one that scrolls.
// Sideways the text must fit; downwards it may reach into the line's spacing (a tall figure set
// with a tight line height) but not by half a line. A box that cuts its text on purpose (an
// ellipsis) and texts only for screen readers are left out.
async function textsOutOfTheirBox(page: Page, within: string): Promise<string[]> {
  return page.evaluate((selector) => {
    const found: string[] = [];
    const root = document.querySelector(selector);
    if (!root) return [`nothing matches ${selector}`];
    const beyond = (inner: DOMRect, outer: DOMRect) => ({
      sideways: Math.max(outer.left - inner.left, inner.right - outer.right),
      down: Math.max(outer.top - inner.top, inner.bottom - outer.bottom),
    });
    const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      if (!node.textContent?.trim()) continue;
      let box = node.parentElement!;
      while (box.parentElement && ["inline", "contents"].includes(getComputedStyle(box).display)) box = box.parentElement;
      const style = getComputedStyle(box);
      const outer = box.getBoundingClientRect();
      if (style.visibility !== "visible" || outer.width <= 1 || outer.height <= 1) continue;
      const range = document.createRange();
      range.selectNodeContents(node);
      const text = range.getBoundingClientRect();
      if (text.width === 0) continue;
      const half = parseFloat(style.fontSize) / 2;
      const label = `${box.tagName.toLowerCase()}.${box.className}: "${node.textContent.trim().slice(0, 40)}"`;
      const scrolls = (element: Element) => /auto|scroll/.test(getComputedStyle(element).overflowX + getComputedStyle(element).overflowY);
      if (scrolls(box)) continue;
      const own = beyond(text, outer);
      if ((style.textOverflow !== "ellipsis" && own.sideways > 1.5) || own.down > half) {
        found.push(`${label} out of its box by ${own.sideways.toFixed(1)} px sideways, ${own.down.toFixed(1)} px down`);
        continue;
      }
      const shown = new DOMRect(Math.max(text.left, outer.left), text.top, Math.min(text.right, outer.right) - Math.max(text.left, outer.left), text.height);
      for (let around = box.parentElement; around && around !== document.body; around = around.parentElement) {
        if (scrolls(around)) break;
        const aroundStyle = getComputedStyle(around);
        if (!/hidden|clip/.test(aroundStyle.overflowX + aroundStyle.overflowY)) continue;
        const cut = beyond(shown, around.getBoundingClientRect());
        if (cut.sideways > 1.5 || cut.down > half) {
          found.push(`${label} cut by ${around.tagName.toLowerCase()}.${around.className} by ${cut.sideways.toFixed(1)} px sideways, ${cut.down.toFixed(1)} px down`);
          break;
        }
      }
    }
    return found;
  }, within);
}

async function expectFits(page: Page, within: string, width: number) {
  expect(await textsOutOfTheirBox(page, within)).toEqual([]);
  expect(await page.evaluate(() => document.documentElement.scrollWidth)).toBeLessThanOrEqual(width);
}

// The other-script languages show no word of the English tables that their own tables lack:
// words that come with the data (an adapter's name, a site) are not the interface's.
const OTHER_SCRIPT = new Set<LanguageCode>(["ar", "fa", "zh", "ru", "hi"]);
const ENGLISH = tableWords("en");
// Words of the fixed answers' own names (the provider "Example Fibre", the adapter "Intel Ethernet
// I219-V", the target "Home NAS").
const DATA_WORDS = new Set(["example", "fibre", "home", "nas", "intel", "ethernet"]);

async function expectNoEnglish(page: Page, code: LanguageCode, within: string) {
  if (!OTHER_SCRIPT.has(code)) return;
  const own = tableWords(code);
  const text = await page.locator(within).first().innerText();
  const words = (text.replace(/\S+\.\S+/g, " ").match(/\b[A-Za-z]{3,}\b/g) ?? []).map((word) => word.toLowerCase());
  expect([...new Set(words)].filter((word) => ENGLISH.has(word) && !own.has(word) && !DATA_WORDS.has(word))).toEqual([]);
}

// The page's script holds English; a window fetches the one file of the language it shows, and a
// change of language fetches that language's file, whose tables then serve every view.
describe("languages fetched on demand", () => {
  const languageFiles = (page: Page) => {
    const fetched: string[] = [];
    page.on("request", (request) => {
      const name = new URL(request.url()).pathname.split("/").pop() ?? "";
      if (name.startsWith("texts-")) fetched.push(name.slice("texts-".length, "texts-".length + 2));
    });
    return fetched;
  };

  it("an English window fetches no language file; a German one only German's", async () => {
    for (const [language, expected] of [["", []], ["de", ["de"]]] as const) {
      const { page, errors } = await openFixedDashboard(built, 1320, 860, { language: language as LanguageCode });
      const fetched = await page.evaluate(() => performance.getEntriesByType("resource").map((entry) => entry.name)
        .map((name) => name.split("/").pop() ?? "").filter((name) => name.startsWith("texts-")).map((name) => name.slice(6, 8)));
      expect(fetched).toEqual(expected);
      expect(errors).toEqual([]);
      await page.close();
    }
  });

  it("every other language's file arrives when it is chosen, and the window then shows that language", async () => {
    const { page, errors } = await openFixedDashboard(built, 1320, 860);
    const fetched = languageFiles(page);
    for (const { code } of ALL_LANGUAGES.filter((language) => language.code !== "en")) {
      await page.evaluate((chosen) => {
        localStorage.setItem("vessa.lang", chosen);
        // As another window's change arrives.
        window.dispatchEvent(new StorageEvent("storage", { key: "vessa.lang" }));
      }, code);
      await expect.poll(() => page.evaluate(() => document.documentElement.lang)).toBe(code);
      await page.getByRole("button", { name: dashboardTable(code).diagnose, exact: true }).waitFor();
    }
    expect([...fetched].sort()).toEqual(ALL_LANGUAGES.map((language) => language.code).filter((c) => c !== "en").sort());
    expect(errors).toEqual([]);
    await page.close();
  });
});

describe.each(LANGUAGES)("the views in %s", (code) => {
  const table = dashboardTable(code);

  it.each(SIZES)("the dashboard and the ping tool at %s", async (size, width, height) => {
    const { page, errors } = await openFixedDashboard(built, width, height, { language: code });
    expect(await page.evaluate(() => [document.documentElement.lang, document.documentElement.dir])).toEqual([code, ["ar", "fa"].includes(code) ? "rtl" : "ltr"]);
    await expectFits(page, "#root", width);
    await expectNoEnglish(page, code, "#root");
    await matchPicture(page, `lang-${code}-dashboard-${size}`);

    await page.locator(`button.header-button[title='${table.toolsTitle}']`).click();
    const ping = page.getByRole("tabpanel", { name: table.toolPing });
    const run = ping.getByRole("button", { name: table.run });
    await run.click();
    await run.waitFor();
    await ping.getByRole("group").first().waitFor();
    await expectFits(page, "[role=dialog]", width);
    await expectNoEnglish(page, code, "[role=dialog]");
    await matchPicture(page, `lang-${code}-tools-${size}`);
    expect(errors).toEqual([]);
    await page.close();
  });

  it.each(SIZES)("the finished diagnosis at %s", async (size, width, height) => {
    const page = await openDiagnoseDashboard(built.browser(), built.url(), width, height, false, code);
    await page.getByRole("button", { name: table.diagnose, exact: true }).click();
    await expect.poll(() => diagnoseCalls(page)).toBe(1);
    await emit(page, { event: "started", check: "link" });
    await finish(page, cutLineReport());
    await page.locator(".diag-verdict").waitFor();
    await expectFits(page, ".diag-dialog", width);
    await expectNoEnglish(page, code, ".diag-dialog");
    await matchPicture(page, `lang-${code}-diagnose-${size}`);
    await page.close();
  });

  it.each(SIZES)("the site-blocking panel after a run at %s", async (size, width, height) => {
    const run = textFormatter(code)(siblingTable(code).run, { sites: 11 });
    const page = await openSiblingPage(built, width, height, { language: code });
    await page.getByRole("button", { name: "Kestrelin" }).click();
    await page.getByRole("tablist").waitFor();
    await page.getByRole("button", { name: run, exact: true }).click();
    await page.locator(".sibling-counts").waitFor();
    await page.getByRole("button", { name: run, exact: true }).waitFor();
    await expectFits(page, ".sibling-panel", width);
    await expectNoEnglish(page, code, ".sibling-panel");
    await page.locator(".sibling-counts").scrollIntoViewIfNeeded();
    await matchPicture(page, `lang-${code}-sibling-${size}`);
    await page.close();
  });
});
