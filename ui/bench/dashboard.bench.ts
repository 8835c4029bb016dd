// Browser benchmark of the dashboard on the live program: a 24 h history of 86,400 samples drawn
// by the chart, the longest main-thread task while the dashboard ticks, the first paint (beside a
// static page's in the same browser), the script the page loads at start (gzipped); the dashboard
// at rest for 30 s with its animations and with reduced motion side by side (main-thread time by
// kind, longest task); and the longest task when the diagnosis, the tools and the site-blocking
// panel open. The 86,400 samples are handed to the page in place of the engine's answer (the
// engine has no way to be seeded, and a day of real ticks is not a benchmark).
// With VESSA_BIN set it runs on the live program (inside the test namespace); without it, on the
// built page with a stand-in native side that answers from fixed data and ticks once a second.
import { afterAll, beforeAll, describe, it } from "vitest";
import { existsSync, readdirSync, readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { gzipSync } from "node:zlib";
import type { BrowserContext, Page } from "playwright-core";
import { recordCalls } from "../tests/browser/call-recorder";
import { launchChromium } from "../tests/browser/chromium";
import { dashboardFixture, installFixedNative } from "../tests/browser/fixed-native";
import { startProgram, type RunningProgram } from "../tests/browser/program";
import { serveDist } from "../tests/browser/static-server";
import { longestTasks, traceMainThread, type MainThreadTask } from "./main-thread-trace";

const program = process.env.VESSA_BIN;
// VESSA_DIST: another build's page (a change beside the build it started from, in turn).
const dist = process.env.VESSA_DIST ?? join(dirname(fileURLToPath(import.meta.url)), "..", "dist");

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

  const pageAddress = () => (running ? running.urlFor("main") : server!.url);

  async function open(motion: "reduce" | "no-preference" = "reduce", scripts?: string[]): Promise<Page> {
    const page = await browser.newPage();
    await page.setViewportSize({ width: 1320, height: 860 });
    await page.emulateMedia({ reducedMotion: motion });
    // The page's own scripts as they load (the language files a window fetches later included).
    page.on("request", (request) => {
      if (request.resourceType() === "script") scripts?.push(new URL(request.url()).pathname.split("/").pop()!);
    });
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
    await page.goto(pageAddress());
    await page.waitForSelector(".dash-grid");
    return page;
  }

  const longTasks = (page: Page) => page.evaluate(() => Math.max(0, ...(window as unknown as { __longTasks: number[] }).__longTasks));
  const clearLongTasks = (page: Page) => page.evaluate(() => ((window as unknown as { __longTasks: number[] }).__longTasks.length = 0));
  // The splash has opened onto the dashboard (it ends at once under reduced motion).
  const splashGone = (page: Page) => page.waitForFunction(() => !document.querySelector("canvas.splash"), undefined, { timeout: 30_000 });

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
    // The scripts a page loads before it draws, against every script the build made.
    const atStart: string[] = [];
    const page = await open("reduce", atStart);
    await page.close();
    const gzipped = (names: string[]) => names.reduce((sum, name) => sum + gzipSync(readFileSync(join(dist, "assets", name))).length, 0);
    const scripts = [...new Set(atStart)].filter((name) => existsSync(join(dist, "assets", name)));
    const all = readdirSync(join(dist, "assets")).filter((name) => name.endsWith(".js"));
    const staticPaint: number[] = [];
    for (let run = 0; run < runs; run++) {
      // From the same server as the page: a data address has no paint timing of its own.
      const blank = await browser.newPage();
      const address = new URL("/static-page.html", pageAddress()).href;
      await blank.route(address, (route) => route.fulfill({ contentType: "text/html", body: "<!doctype html><title>Vessa</title><h1>Vessa by Tavrin</h1>" }));
      await blank.goto(address);
      staticPaint.push(await blank.evaluate(() => new Promise<number>((done) =>
        new PerformanceObserver((list) => done(list.getEntries()[0].startTime)).observe({ type: "paint", buffered: true }))));
      await blank.close();
    }
    figures.push(
      `  history answer to 24 h chart drawn (86,400 points): median ${median(draw).toFixed(0)} ms of ${runs} (${draw.map((v) => v.toFixed(0)).join(", ")})`,
      `  of which building the columns and handing them to the chart: median ${median(setData).toFixed(0)} ms`,
      `  longest main-thread task while ticking (10 s x ${runs}): ${longest.toFixed(0)} ms (tasks under 50 ms are not reported: 0 means none)`,
      `  first contentful paint: median ${median(paint).toFixed(0)} ms of ${runs} (a static page in the same browser: median ${median(staticPaint).toFixed(0)} ms)`,
      `  script loaded at start, gzipped: ${(gzipped(scripts) / 1024).toFixed(1)} KiB (${scripts.join(", ")}); every script of the build: ${(gzipped(all) / 1024).toFixed(1)} KiB in ${all.length} files`,
    );
  });

  it("measures the dashboard at rest, with its animations and with reduced motion", async () => {
    const seconds = 30;
    const rows: string[] = [];
    for (const motion of ["no-preference", "reduce"] as const) {
      const page = await open(motion);
      await splashGone(page);
      await page.waitForTimeout(2_000);
      const cdp = await page.context().newCDPSession(page);
      await cdp.send("Performance.enable");
      const counters = async () => Object.fromEntries((await cdp.send("Performance.getMetrics")).metrics.map((m) => [m.name, m.value]));
      await clearLongTasks(page);
      const before = await counters();
      await page.waitForTimeout(seconds * 1000);
      const after = await counters();
      const ms = (name: string) => (after[name] - before[name]) * 1000;
      const focused = await page.evaluate(() => document.hasFocus());
      rows.push(`  ${motion === "reduce" ? "reduced motion " : "animations on  "}  main thread busy ${(ms("TaskDuration") / (seconds * 10)).toFixed(1)} % ` +
        `(script ${ms("ScriptDuration").toFixed(0)} ms, style ${ms("RecalcStyleDuration").toFixed(0)} ms, layout ${ms("LayoutDuration").toFixed(0)} ms per ${seconds} s), ` +
        `longest task ${(await longTasks(page)).toFixed(0)} ms${focused ? "" : " (the page was not focused: decorative motion stood still)"}`);
      await page.close();
    }
    figures.push(`  the dashboard at rest, ${seconds} s after the splash (tasks under 50 ms are not reported: 0 means none):`, ...rows);
  });

  it("measures the longest task when the diagnosis, the tools and the site-blocking panel open", async () => {
    const views: [string, () => (page: Page) => Promise<void>][] = [
      ["the diagnosis", () => async (page) => {
        await page.getByRole("button", { name: "Diagnose", exact: true }).click();
        await page.locator(".diag-dialog").waitFor();
      }],
      ["the tools (Ping)", () => async (page) => {
        await page.getByRole("button", { name: "Tools", exact: true }).click();
        await page.getByRole("dialog").waitFor();
      }],
      ["the site-blocking panel", () => async (page) => {
        await page.getByRole("button", { name: "Kestrelin", exact: true }).click();
        await page.locator(".sibling-panel").waitFor();
      }],
    ];
    const rows: string[] = [];
    for (const [name, action] of views) {
      let longest = 0;
      const tasks: MainThreadTask[] = [];
      const style: number[] = [];
      for (let run = 0; run < 3; run++) {
        const page = await open("reduce");
        await page.waitForTimeout(1_000);
        await clearLongTasks(page);
        const stopTrace = await traceMainThread(page);
        await action()(page);
        // Whatever the view does in the frames after it shows.
        await page.waitForTimeout(1_000);
        longest = Math.max(longest, await longTasks(page));
        const trace = await stopTrace();
        tasks.push(...trace.tasks);
        style.push(trace.styleCpuMs);
        await page.close();
      }
      const { byWall, byCpu } = longestTasks(tasks);
      rows.push(`  opening ${name}: longest main-thread task ${longest.toFixed(0)} ms of 3 openings`,
        `    traced: longest task ${byWall.wallMs.toFixed(0)} ms wall-clock, ${byWall.cpuMs.toFixed(0)} ms of it CPU; the most CPU in one task ${byCpu.cpuMs.toFixed(0)} ms; ` +
        `style CPU ${Math.min(...style).toFixed(0)}-${Math.max(...style).toFixed(0)} ms per opening`);
    }
    figures.push(...rows);
  });
});
