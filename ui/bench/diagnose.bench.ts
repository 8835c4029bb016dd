// Browser benchmark of the diagnose view: how long the finished view takes from the diagnosis'
// answer to a laid-out result, for the largest report a run gives, in expert mode (details and
// route drawn), on the built page with a stand-in native side. Prints the median of five draws and
// the longest main-thread task among them (the first draw is the slowest: nothing is cached yet).
import { describe, it } from "vitest";
import { largestReport } from "../src/views/diagnose/fixtures";
import { useBuiltPage } from "../tests/browser/built-page";
import { longestTasks, traceMainThread } from "./main-thread-trace";
import { openDiagnoseDashboard, startRun, type Host } from "../tests/browser/diagnose-page";

const built = useBuiltPage();

describe("diagnose view", () => {
  it("draws the largest finished report", async () => {
    const page = await openDiagnoseDashboard(built.browser(), built.url(), 1320, 860, true);
    await startRun(page);
    const times: number[] = [];
    const stopTrace = await traceMainThread(page);
    for (let round = 0; round < 5; round++) {
      if (round > 0) {
        await page.getByRole("button", { name: "Run again" }).click();
        await page.locator("[data-check=link]").waitFor();
      }
      // A mutation observer sees the rows as soon as they are in the document (timers are
      // throttled in a headless page); reading a size then forces style and layout.
      times.push(await page.evaluate((report) => new Promise<number>((resolve) => {
        const start = performance.now();
        const observer = new MutationObserver(() => {
          if (!document.querySelector(".diag-route tbody tr")) return;
          observer.disconnect();
          void document.querySelector(".diag-dialog")!.getBoundingClientRect().height;
          resolve(performance.now() - start);
        });
        observer.observe(document.body, { childList: true, subtree: true });
        (window as unknown as Host).__finishDiagnosis!(report);
      }), largestReport()));
    }
    const { byWall, byCpu } = longestTasks((await stopTrace()).tasks);
    const cards = await page.locator(".diag-card").count();
    const median = [...times].sort((a, b) => a - b)[2];
    console.log(`diagnose view: largest report (${cards} cards, 30 hops) laid out in ${median.toFixed(1)} ms ` +
      `(median; draws ${times.map((time) => time.toFixed(1)).join(", ")} ms); ` +
      `longest task ${byWall.wallMs.toFixed(0)} ms wall-clock, ${byWall.cpuMs.toFixed(0)} ms of it CPU; the most CPU in one task ${byCpu.cpuMs.toFixed(0)} ms`);
    await page.close();
  });
});
