// The dashboard on a stand-in native side whose run_diagnostics stays open until the test answers
// it, and the steps a test takes with the diagnose view: progress events, the answer, the calls.
import { expect } from "vitest";
import type { BrowserContext, Page } from "playwright-core";
import { dashboardFixture, installFixedNative } from "./fixed-native";

export type Host = {
  __vessaEmit(event: string, payload: unknown): void;
  __vessaAnswers: Record<string, (args: unknown) => unknown>;
  __vessaCalls: { command: string; args: Record<string, unknown> }[];
  __finishDiagnosis?: (report: unknown) => void;
};

// The dashboard with run_diagnostics held open until the test answers it.
export async function openDiagnoseDashboard(browser: BrowserContext, url: string, width: number, height: number, expert = false,
  language = ""): Promise<Page> {
  const page = await browser.newPage();
  const errors: string[] = [];
  page.on("pageerror", (error) => errors.push(error.message));
  await page.setViewportSize({ width, height });
  await page.emulateMedia({ reducedMotion: "reduce" });
  await page.addInitScript(installFixedNative, dashboardFixture());
  await page.addInitScript(({ on, language }) => {
    if (language) localStorage.setItem("vessa.lang", language);
    else localStorage.removeItem("vessa.lang");
    if (on) localStorage.setItem("vessa.expert", "1");
    else localStorage.removeItem("vessa.expert");
    const host = window as unknown as Host;
    host.__vessaAnswers = {
      run_diagnostics: () => new Promise((resolve) => { host.__finishDiagnosis = resolve; }),
    };
  }, { on: expert, language });
  await page.goto(url);
  await page.getByText("72", { exact: true }).waitFor();
  await page.evaluate(() => document.fonts.ready);
  expect(errors).toEqual([]);
  return page;
}

export const emit = (page: Page, payload: unknown) =>
  page.evaluate((p) => (window as unknown as Host).__vessaEmit("vessa:diagnose-progress", p), payload);
export const finish = (page: Page, report: unknown) =>
  page.evaluate((r) => (window as unknown as Host).__finishDiagnosis!(r), report);
export const diagnoseCalls = (page: Page) =>
  page.evaluate(() => (window as unknown as Host).__vessaCalls.filter((call) => call.command === "run_diagnostics").length);

export async function startRun(page: Page) {
  await page.getByRole("button", { name: "Diagnose" }).click();
  await page.getByRole("dialog", { name: "Diagnose" }).waitFor();
  await expect.poll(() => diagnoseCalls(page)).toBe(1);
  for (const check of ["link", "router"]) {
    await emit(page, { event: "started", check });
    await emit(page, { event: "finished", outcome: { id: check, status: "done", reason: null } });
  }
  await emit(page, { event: "started", check: "internet" });
}
