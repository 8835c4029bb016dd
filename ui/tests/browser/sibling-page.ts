// The dashboard on the stand-in native side with the site-blocking panel's fixed answers, at a
// given window size and language, once its score and fonts are in.
import type { Page } from "playwright-core";
import type { BuiltPage } from "./built-page";
import { dashboardFixture, installFixedNative } from "./fixed-native";
import { installSiblingAnswers, PANEL_ANSWERS, PANEL_SITES } from "./sibling-fixture";

export interface SiblingPageOptions {
  accepted?: boolean;
  language?: string;
  delay?: number;
  // The sites' answers wait for the case's `window.__siblingRelease()`.
  hold?: boolean;
  // A build that names no maker's site, and so has no report service.
  noService?: boolean;
  // The docked promotion card shows this entry.
  promo?: Record<string, unknown>;
  // Commands that fail, as a native side whose step could not be done.
  failing?: string[];
}

export async function openSiblingPage(built: BuiltPage, width: number, height: number, options: SiblingPageOptions = {}): Promise<Page> {
  const page = await built.browser().newPage();
  const errors: string[] = [];
  page.on("pageerror", (error) => errors.push(error.message));
  (page as unknown as { errors: string[] }).errors = errors;
  await page.setViewportSize({ width, height });
  await page.emulateMedia({ reducedMotion: "reduce" });
  const fixture = dashboardFixture();
  fixture.answers = { ...fixture.answers, ...PANEL_ANSWERS, ...(options.promo ? { promo_pick: options.promo } : {}) };
  if (options.noService) fixture.build = { version: "0.9.98", makerOrigin: null };
  await page.addInitScript(installFixedNative, fixture);
  await page.addInitScript(installSiblingAnswers, PANEL_SITES.map(([name, report]) => [name, report] as [string, Record<string, unknown>]));
  // Local storage outlives the page in this profile: every page starts from the same state.
  await page.addInitScript(({ accepted, language, delay }) => {
    if (sessionStorage.getItem("sibling-test-started")) return;
    sessionStorage.setItem("sibling-test-started", "1");
    for (const key of Object.keys(localStorage)) if (key.startsWith("ks.") || key === "vessa.lang") localStorage.removeItem(key);
    // Sharing already chosen, so that the question about it stays away from these views.
    if (accepted) {
      localStorage.setItem("ks.accepted", "1");
      localStorage.setItem("ks.autoShare", "1");
    }
    if (language) localStorage.setItem("vessa.lang", language);
    (window as unknown as Record<string, unknown>).__siblingDelay = delay;
  }, { accepted: options.accepted ?? true, language: options.language ?? "", delay: options.delay ?? 0 });
  await page.addInitScript(({ delay, hold }) => Object.assign(window, { __siblingDelay: delay, __siblingHold: hold }),
    { delay: options.delay ?? 0, hold: options.hold ?? false });
  await page.addInitScript((failing) => {
    const answers = (window as unknown as { __vessaAnswers: Record<string, () => Promise<unknown>> }).__vessaAnswers;
    for (const command of failing) answers[command] = () => Promise.reject(new Error("could not be done"));
  }, options.failing ?? []);
  // The shown run's start time is in the pictures.
  await page.clock.setFixedTime(new Date(Date.UTC(2026, 11, 15, 6, 30, 0)));
  await page.goto(built.url());
  await page.getByText("72", { exact: true }).waitFor();
  await page.evaluate(() => document.fonts.ready);
  return page;
}

