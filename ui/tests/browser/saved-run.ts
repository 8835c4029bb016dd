// A saved site-blocking run of 200 results, 50 of them with a hold line, for the stand-in native
// side's run store, and the opening of it from History: the browser test checks what it shows,
// the benchmark how long it takes.
import type { Page } from "playwright-core";

export const SAVED_RESULTS = 200;
export const SAVED_HOLDS = SAVED_RESULTS / 4;

// Run in the page (page.evaluate(storeSavedRun, SAVED_RESULTS)): puts a run of `results` results,
// every fourth with a hold line, in the stand-in's store; a reload shows it.
export function storeSavedRun(results: number): void {
  const startedAt = Date.UTC(2026, 11, 15, 5, 0);
  const sites = Array.from({ length: results }, (_, n) => `site-${n}.example`);
  const report = (site: string) => ({
    site, path: "/", address: "10.9.0.20", ms: 20_000, result: { code: "cut_after_bytes", resetLater: false, bytesBeforeCut: 16_000, msBeforeCut: 240, totalBytes: 16_000, controls: 2, controlsOk: 2 },
    connections: [{ index: 0, ok: true, tcpMs: 2, tlsMs: 9, openedMs: 11 }],
    exchanges: [{ conn: 0, phase: "burst", sent: true, sentMs: 11, firstByteMs: 30, lastByteMs: 250, doneMs: 20_011, bytes: 16_000, status: 200, end: "timeout" }],
    timeline: Array.from({ length: 200 }, (_, step) => [step * 100, step < 3 ? 6000 : 0]),
  });
  const holds = Object.fromEntries(sites.filter((_, n) => n % 4 === 0).map((site) => [site, report(site)]));
  const run = {
    id: String(startedAt), app: "vessa", startedAt, finishedAt: startedAt + 60_000, appVersion: "0.9.98", country: "OTHER", listName: "Big list",
    network: { country: "DE", asn: 64500, asOrganization: "Lab Net" }, sites: sites.map((site) => ({ site, category: "news" })),
    results: sites.map((site, n) => ({ site, verdict: n % 3 === 0 ? "ip_blocked" : "ok", ms: 120, ...(holds[site] ? { hold: holds[site].result } : {}) })),
    holds,
  };
  localStorage.setItem("standin.runs", JSON.stringify({ [run.id]: run }));
}

// Opens the saved run from History: milliseconds from the click to the first frame that shows every
// result row and every hold line.
export async function openSavedRunTimed(page: Page): Promise<number> {
  await page.getByRole("tab", { name: "History" }).click();
  await page.locator(".history-run").waitFor();
  return page.evaluate(({ results, holds }) => new Promise<number>((done) => {
    const started = performance.now();
    (document.querySelector(".history-open") as HTMLButtonElement).click();
    const check = () => {
      if (document.querySelectorAll(".h-row").length === results && document.querySelectorAll(".hold-box").length === holds) done(performance.now() - started);
      else requestAnimationFrame(check);
    };
    check();
  }), { results: SAVED_RESULTS, holds: SAVED_HOLDS });
}
