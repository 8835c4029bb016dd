// Browser benchmark of the dashboard on the live program: a 24 h history of 86,400 samples drawn
// by the chart, the longest main-thread task while the dashboard ticks, the first paint, and the
// size of the page's script. The 86,400 samples are handed to the page in place of the engine's
// answer (the engine has no way to be seeded, and a day of real ticks is not a benchmark).
// With VESSA_BIN set it runs on the live program (inside the test namespace); without it, on the
// built page with a stand-in native side that answers from fixed data and ticks once a second.
import { afterAll, beforeAll, describe, it } from "vitest";
import { readdirSync, readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { gzipSync } from "node:zlib";
import type { BrowserContext, Page } from "playwright-core";
import { recordCalls } from "../tests/browser/call-recorder";
import { launchChromium } from "../tests/browser/chromium";
import { dashboardFixture, installFixedNative } from "../tests/browser/fixed-native";
import { startProgram, type RunningProgram } from "../tests/browser/program";
import { serveDist } from "../tests/browser/static-server";

const program = process.env.VESSA_BIN;
const dist = join(dirname(fileURLToPath(import.meta.url)), "..", "dist");

function seedDay(): void {
  const now = Date.now();
  const points = Array.from({ length: 86_400 }, (_, i) => ({
    timestampMs: now - (86_400 - i) * 1000,
    latencyMs: i % 211 === 0 ? null : 18 + 6 * Math.sin(i / 300) + (i % 17),
  }));
  const host = window as unknown as { __vessaAnswers?: Record<string, (args: Record<string, unknown>) => unknown>; __answeredAt: number[] };
  host.__answeredAt = [];
  host.__vessaAnswers ??= {};
  host.__vessaAnswers.get_history = (args) => {
    if (args.range !== "24h" || args.targetId !== "wan") return [];
    host.__answeredAt.push(performance.now());
    return points;
  };
}

describe("dashboard in the browser", () => {
  let running: RunningProgram | undefined;
  let server: Awaited<ReturnType<typeof serveDist>> | undefined;
  let browser: BrowserContext;
  let closeBrowser: () => Promise<void>;
  const figures: string[] = [];

  beforeAll(async () => {
    if (program) running = await startProgram(program);
    else server = await serveDist(dist);
    ({ browser, close: closeBrowser } = await launchChromium());
  });

  afterAll(async () => {
    await closeBrowser?.();
    running?.stop();
    await server?.close();
    console.log(`\nDashboard benchmark (${program ? "live program" : "fixed data"})\n${figures.join("\n")}`);
  });

  async function open(): Promise<Page> {
    const page = await browser.newPage();
    await page.setViewportSize({ width: 1320, height: 860 });
    await page.emulateMedia({ reducedMotion: "reduce" });
    if (running) await page.addInitScript(recordCalls);
    else {
      await page.addInitScript(() => ((window as unknown as { __vessaTicking: boolean }).__vessaTicking = true));
      await page.addInitScript(installFixedNative, dashboardFixture());
    }
    await page.addInitScript(() => {
      const tasks: number[] = [];
      (window as unknown as { __longTasks: number[] }).__longTasks = tasks;
      new PerformanceObserver((list) => list.getEntries().forEach((entry) => tasks.push(entry.duration))).observe({ type: "longtask", buffered: true });
    });
    await page.goto(running ? running.urlFor("main") : server!.url);
    await page.waitForSelector(".dash-grid");
    return page;
  }

  it("measures", async () => {
    const runs = 5;
    const draw: number[] = [];
    const paint: number[] = [];
    const setData: number[] = [];
    let longest = 0;
    for (let run = 0; run < runs; run++) {
      const page = await open();
      paint.push(await page.evaluate(() => performance.getEntriesByName("first-contentful-paint")[0]?.startTime ?? Number.NaN));
      await page.evaluate(seedDay);
      await page.getByRole("radio", { name: "24 hours" }).click();
      await page.waitForFunction(() => (window.__vessaChartDraws ?? []).some((d) => d.points === 86_400));
      // The chart is on screen after the frame that follows its new data.
      const ms = await page.evaluate(
        () =>
          new Promise<number>((done) =>
            requestAnimationFrame(() =>
              requestAnimationFrame(() => {
                const drawn = window.__vessaChartDraws!.find((d) => d.points === 86_400)!;
                const answered = (window as unknown as { __answeredAt: number[] }).__answeredAt[0];
                (window as unknown as { __setDataMs: number }).__setDataMs = drawn.ms;
                done(Math.max(drawn.at, performance.now() - 16) - answered);
              }),
            ),
          ),
      );
      draw.push(ms);
      setData.push(await page.evaluate(() => (window as unknown as { __setDataMs: number }).__setDataMs));
      await page.evaluate(() => ((window as unknown as { __longTasks: number[] }).__longTasks.length = 0));
      // Ten monitor ticks on the 24 h range.
      await page.waitForTimeout(10_000);
      longest = Math.max(longest, ...(await page.evaluate(() => (window as unknown as { __longTasks: number[] }).__longTasks)), 0);
      await page.close();
    }
    const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
    const scripts = readdirSync(join(dist, "assets")).filter((name) => name.endsWith(".js"));
    const gzipped = scripts.reduce((sum, name) => sum + gzipSync(readFileSync(join(dist, "assets", name))).length, 0);
    figures.push(
      `  history answer to 24 h chart drawn (86,400 points): median ${median(draw).toFixed(0)} ms of ${runs} (${draw.map((v) => v.toFixed(0)).join(", ")})`,
      `  of which building the columns and handing them to the chart: median ${median(setData).toFixed(0)} ms`,
      `  longest main-thread task while ticking (10 s x ${runs}): ${longest.toFixed(0)} ms (tasks under 50 ms are not reported: 0 means none)`,
      `  first contentful paint: median ${median(paint).toFixed(0)} ms of ${runs}`,
      `  page script gzipped: ${(gzipped / 1024).toFixed(1)} KiB (${scripts.length} files)`,
    );
  });
});
