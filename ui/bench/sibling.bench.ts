// Browser benchmark of the site-blocking panel on the built page with a stand-in native side: a
// run of 200 sites whose verdicts stream in over a few seconds while the results list is scrolled
// (the longest main-thread task and the frame times), opening the panel, and reopening it on the
// finished run of 200 results.
import { afterAll, beforeAll, describe, it } from "vitest";
import { loadavg } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import type { BrowserContext, Page } from "playwright-core";
import { launchChromium } from "../tests/browser/chromium";
import { dashboardFixture, installFixedNative } from "../tests/browser/fixed-native";
import { PANEL_ANSWERS } from "../tests/browser/sibling-fixture";
import { serveDist } from "../tests/browser/static-server";
import { longestTasks, traceMainThread, type MainThreadTask, type MainThreadTrace } from "./main-thread-trace";

// VESSA_DIST: another build's page (a change beside the build it started from, in turn).
const dist = process.env.VESSA_DIST ?? join(dirname(fileURLToPath(import.meta.url)), "..", "dist");
const SITES = 200;

// 200 sites of every verdict, each answered 20 to 140 ms after it is asked.
function installManySites(count: number): void {
  const verdicts = ["ok", "dns_poisoned", "ip_blocked", "tls_blocked", "not_found", "certificate_expired", "server_refused", "http_failed"];
  const sites = Array.from({ length: count }, (_, i) => `site-${String(i).padStart(3, "0")}.example`);
  const host = window as unknown as { __vessaAnswers: Record<string, (args: Record<string, unknown>) => unknown> };
  host.__vessaAnswers = {
    starter_list: () => sites.map((site, i) => ({ site, category: ["social", "news", "video", "other"][i % 4] })),
    check_site: ({ site }) => new Promise((resolve) => {
      const i = sites.indexOf(site as string);
      setTimeout(() => resolve({
        site, verdict: verdicts[i % verdicts.length], worksWithOtherDns: i % 3 === 0, systemDns: { ok: true, ms: 12, addresses: ["203.0.113.9"], bogus: false },
        doh: { ok: true, addresses: ["203.0.113.10"], via: "1.1.1.1" }, otherDns: [], address: "203.0.113.10",
        addressNetwork: { asn: 64500, name: "Lab", country: "NL" }, tcp: { ok: true, ms: 20 }, tls: { ok: true, ms: 30 },
        http: { status: 200, ms: 40 }, ms: 120, loadMs: 100, dnsSlow: false,
      }), 20 + ((i * 37) % 120));
    }),
  };
}

describe("site-blocking panel in the browser", () => {
  let server: Awaited<ReturnType<typeof serveDist>>;
  let browser: BrowserContext;
  let closeBrowser: () => Promise<void>;
  const figures: string[] = [];
  const load = { start: loadavg()[0].toFixed(1) };

  beforeAll(async () => {
    server = await serveDist(dist);
    ({ browser, close: closeBrowser } = await launchChromium());
  });

  afterAll(async () => {
    await closeBrowser?.();
    await server?.close();
    // Long tasks are wall-clock times: on a busy machine the page waits for a core, so the load
    // over the run goes with them.
    console.log(`\nSite-blocking panel benchmark (fixed data; load average ${load.start} at the start, ${loadavg()[0].toFixed(1)} at the end)\n${figures.join("\n")}`);
  });

  async function open(): Promise<Page> {
    const page = await browser.newPage();
    await page.setViewportSize({ width: 1320, height: 860 });
    await page.emulateMedia({ reducedMotion: "reduce" });
    const fixture = dashboardFixture();
    fixture.answers = { ...fixture.answers, ...PANEL_ANSWERS };
    await page.addInitScript(installFixedNative, fixture);
    await page.addInitScript(installManySites, SITES);
    await page.addInitScript(() => {
      localStorage.setItem("ks.accepted", "1");
      // Sharing chosen already: the question about it would cover the panel.
      localStorage.setItem("ks.autoShare", "1");
      const tasks: number[] = [];
      (window as unknown as { __longTasks: number[] }).__longTasks = tasks;
      new PerformanceObserver((list) => list.getEntries().forEach((entry) => tasks.push(entry.duration))).observe({ type: "longtask", buffered: true });
    });
    await page.goto(server.url);
    await page.waitForSelector(".dash-grid");
    return page;
  }

  // Milliseconds from a click to the frame after the panel's view is drawn.
  const clickToFrame = (page: Page, selector: string) =>
    page.evaluate((selector) => new Promise<number>((done) => {
      const start = performance.now();
      (document.querySelector(selector) as HTMLElement).click();
      requestAnimationFrame(() => requestAnimationFrame(() => done(performance.now() - start)));
    }), selector);

  it("measures", async () => {
    const runs = 3;
    const opening: number[] = [];
    const reopening: number[] = [];
    const frames: number[] = [];
    const busy: Record<string, number>[] = [];
    const traces: MainThreadTrace[] = [];
    const reopenTasks: MainThreadTask[] = [];
    let longest = 0;
    for (let run = 0; run < runs; run++) {
      const page = await open();
      opening.push(await clickToFrame(page, 'button[aria-label="Kestrelin"]'));
      await page.getByRole("button", { name: `Test ${SITES} sites` }).waitFor();
      await page.evaluate(() => ((window as unknown as { __longTasks: number[] }).__longTasks.length = 0));
      // Main-thread time by kind over the run, from the browser's own counters.
      const cdp = await page.context().newCDPSession(page);
      await cdp.send("Performance.enable");
      const counters = async () => Object.fromEntries((await cdp.send("Performance.getMetrics")).metrics.map((m) => [m.name, m.value]));
      const before = await counters();
      const stopTrace = await traceMainThread(page);
      await page.getByRole("button", { name: `Test ${SITES} sites` }).click();
      // Scroll the results while they stream in, one step a frame, and keep the frame times.
      frames.push(...await page.evaluate(() => new Promise<number[]>((done) => {
        const body = document.querySelector(".sibling-body") as HTMLElement;
        const times: number[] = [];
        let last = performance.now();
        let direction = 1;
        const step = () => {
          const now = performance.now();
          times.push(now - last);
          last = now;
          if (body.scrollTop + body.clientHeight >= body.scrollHeight - 2) direction = -1;
          if (body.scrollTop <= 0) direction = 1;
          body.scrollTop += 40 * direction;
          if (document.querySelector(".run-bar")) done(times.slice(1));
          else requestAnimationFrame(step);
        };
        requestAnimationFrame(step);
      })));
      const after = await counters();
      traces.push(await stopTrace());
      busy.push(Object.fromEntries(["ScriptDuration", "RecalcStyleDuration", "LayoutDuration", "TaskDuration"].map((name) => [name, (after[name] - before[name]) * 1000])));
      longest = Math.max(longest, ...(await page.evaluate(() => (window as unknown as { __longTasks: number[] }).__longTasks)), 0);
      await page.locator(".sibling-panel").getByRole("button", { name: "Close", exact: true }).click();
      const stopReopenTrace = await traceMainThread(page);
      reopening.push(await clickToFrame(page, 'button[aria-label="Kestrelin"]'));
      reopenTasks.push(...(await stopReopenTrace()).tasks);
      await page.close();
    }
    const sorted = [...frames].sort((a, b) => a - b);
    const at = (share: number) => sorted[Math.min(sorted.length - 1, Math.floor(sorted.length * share))];
    const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
    const longestOf = longestTasks(traces.flatMap((t) => t.tasks));
    const reopenLongest = longestTasks(reopenTasks).byCpu;
    figures.push(
      `  run of ${SITES} sites streaming (4 at a time, 20-140 ms each): longest main-thread task ${longest.toFixed(0)} ms (tasks under 50 ms are not reported: 0 means none)`,
      `  frame times while scrolling the results during the run: median ${at(0.5).toFixed(1)} ms, 95th ${at(0.95).toFixed(1)} ms, longest ${at(1).toFixed(1)} ms (${sorted.length} frames)`,
      `  main-thread time over the run (median of ${runs}): script ${median(busy.map((b) => b.ScriptDuration)).toFixed(0)} ms, style ${median(busy.map((b) => b.RecalcStyleDuration)).toFixed(0)} ms, layout ${median(busy.map((b) => b.LayoutDuration)).toFixed(0)} ms, all tasks ${median(busy.map((b) => b.TaskDuration)).toFixed(0)} ms`,
      `  the same run traced (every task, ${runs} runs): longest task ${longestOf.byWall.wallMs.toFixed(0)} ms wall-clock, ${longestOf.byWall.cpuMs.toFixed(0)} ms of it CPU; ` +
        `the task with the most CPU ${longestOf.byCpu.cpuMs.toFixed(0)} ms CPU (${longestOf.byCpu.wallMs.toFixed(0)} ms wall-clock)`,
      `  main-thread CPU over the run, traced (median of ${runs}): style ${median(traces.map((t) => t.styleCpuMs)).toFixed(0)} ms, ` +
        `layout ${median(traces.map((t) => t.layoutCpuMs)).toFixed(0)} ms, pre-paint + paint + layerize ${median(traces.map((t) => t.paintCpuMs)).toFixed(0)} ms, ` +
        `all tasks ${median(traces.map((t) => t.tasks.reduce((sum, task) => sum + task.cpuMs, 0))).toFixed(0)} ms`,
      `  opening the panel (click to the frame after it is drawn): median ${median(opening).toFixed(0)} ms of ${runs}`,
      `  reopening it on a finished run of ${SITES} results: median ${median(reopening).toFixed(0)} ms of ${runs}; ` +
        `the longest task ${reopenLongest.cpuMs.toFixed(0)} ms CPU (${reopenLongest.wallMs.toFixed(0)} ms wall-clock)`,
    );
  });
});
