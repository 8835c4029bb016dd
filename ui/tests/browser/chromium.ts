// Headless Chromium from the system's package, started so that it makes no network
// connections of its own, with a fresh profile each time.
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { chromium, type BrowserContext } from "playwright-core";

export const CHROMIUM = process.env.VESSA_CHROMIUM ?? "/usr/bin/chromium";

// How long a step on a page (a click, a wait for an element, a load) may take before it fails: a
// backstop only. A step takes well under a second alone; with many browsers and programs sharing
// the machine's cores it has taken past twenty.
export const PAGE_WAIT_MS = 120_000;

export async function launchChromium(): Promise<{ browser: BrowserContext; close: () => Promise<void> }> {
  const profile = mkdtempSync(join(tmpdir(), "vessa-chromium-"));
  const browser = await chromium.launchPersistentContext(profile, {
    executablePath: CHROMIUM,
    headless: true,
    // Pictures and texts must not depend on the machine's zone or language.
    timezoneId: "UTC",
    locale: "en-US",
    args: [
      "--headless",
      "--no-sandbox",
      "--disable-gpu",
      "--disable-quic",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
      "--no-first-run",
    ],
  });
  browser.setDefaultTimeout(PAGE_WAIT_MS);
  browser.setDefaultNavigationTimeout(PAGE_WAIT_MS);
  return {
    browser,
    close: async () => {
      await browser.close();
      rmSync(profile, { recursive: true, force: true });
    },
  };
}
