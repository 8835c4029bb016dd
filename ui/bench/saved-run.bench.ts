// Browser benchmark of opening a saved site-blocking run from History: 200 results, 50 of them with
// a hold line, in the panel views' harness page over the stand-in native side. The figure is the
// time from the click to the first frame that shows every row; the target is 200 ms.
import { describe, it } from "vitest";
import { loadavg } from "node:os";
import { useHarnessPage } from "../tests/browser/harness-page";
import { installSiblingStandIn } from "../tests/browser/sibling-standin";
import { openSavedRunTimed, SAVED_HOLDS, SAVED_RESULTS, storeSavedRun } from "../tests/browser/saved-run";

const harness = useHarnessPage();

describe("opening a saved run in the browser", () => {
  it("measures", async () => {
    const load = loadavg()[0].toFixed(1);
    const page = await harness.browser().newPage();
    await page.setViewportSize({ width: 1320, height: 860 });
    await page.emulateMedia({ reducedMotion: "reduce" });
    await page.addInitScript(installSiblingStandIn, {});
    await page.goto(harness.url());
    // Local storage outlives the page in this profile: the store holds this run and nothing else.
    await page.evaluate(() => localStorage.clear());
    await page.evaluate(storeSavedRun, SAVED_RESULTS);
    await page.reload();
    await page.getByRole("tab", { name: "Test" }).waitFor();
    const runs = 10;
    const times: number[] = [];
    for (let run = 0; run < runs; run++) times.push(await openSavedRunTimed(page));
    await page.close();
    const sorted = [...times].sort((a, b) => a - b);
    // Wall-clock times: on a busy machine the page waits for a core, so the load goes with them.
    console.log(
      `\nOpening a saved run from History (load average ${load} at the start, ${loadavg()[0].toFixed(1)} at the end)\n` +
        `  ${SAVED_RESULTS} results, ${SAVED_HOLDS} with a hold line, click to the frame that shows them all: ` +
        `median ${sorted[Math.floor(runs / 2)].toFixed(0)} ms, fastest ${sorted[0].toFixed(0)} ms, slowest ${sorted[runs - 1].toFixed(0)} ms of ${runs}`,
    );
  });
});
