// Running hold tests: the marks of tests under way (per run and site, for the spinners), the
// queue that three workers take sites from, and the single hold test of one result.
import { createStore, useStore } from "../../../state/store";
import type { CheckRun, CompareAnswer, CompareEntry, HoldReport } from "../../../bridge/types";
import { saveAndList, type RunStoreApi } from "../runs/saved-runs";
import { shareHoldResult, type ShareApi } from "../share/share-queue";

// The facade's hold commands.
export interface HoldApi {
  holdTest(site: string): Promise<HoldReport>;
  holdCompare(site: string, control: string): Promise<CompareAnswer>;
}

// The marks of hold tests under way; each change is a new set.
const running = createStore<ReadonlySet<string>>(new Set());

const markKey = (runId: string, site: string) => JSON.stringify([runId, site]);

function setMark(key: string, on: boolean): void {
  running.update((marks) => {
    const next = new Set(marks);
    if (on) next.add(key);
    else next.delete(key);
    return next;
  });
}

export function isHoldRunning(runId: string, site: string): boolean {
  return running.get().has(markKey(runId, site));
}

// Each line redraws only when its own mark changes.
export function useHoldRunning(runId: string, site: string): boolean {
  return useStore(running, (marks) => marks.has(markKey(runId, site)));
}

export interface HoldQueueResult {
  holds: Record<string, HoldReport>;
  compares: Record<string, CompareEntry>;
}

const WORKERS = 3;

// Hold tests for `sites`, three at a time. Inside a normal run a "cooldown" answer is dropped; a
// hold-only run keeps it so that the line says why. With a second name each site is compared.
export async function runHoldQueue(api: HoldApi, runId: string, sites: string[], options: {
  keepCooldown: boolean;
  control?: string | null;
}): Promise<HoldQueueResult> {
  const queue = [...sites];
  const result: HoldQueueResult = { holds: {}, compares: {} };
  const worker = async () => {
    for (let site = queue.shift(); site !== undefined; site = queue.shift()) {
      const key = markKey(runId, site);
      setMark(key, true);
      try {
        if (options.control) {
          const compared = await api.holdCompare(site, options.control);
          result.holds[site] = compared.siteTest;
          result.compares[site] = { code: compared.code, control: compared.control, address: compared.address ?? null };
        } else {
          const report = await api.holdTest(site);
          if (report.error !== "cooldown" || options.keepCooldown) result.holds[site] = report;
        }
      } catch {
        // A failed command stores nothing.
      } finally {
        setMark(key, false);
      }
    }
  };
  await Promise.all(Array.from({ length: WORKERS }, worker));
  return result;
}

// The run with a hold report for one site: the report kept, and the site's result given its
// outcome.
export function withHold(run: CheckRun, site: string, report: HoldReport): CheckRun {
  return {
    ...run,
    holds: { ...run.holds, [site]: report },
    results: run.results.map((result) => (result.site === site ? { ...result, hold: report.result ?? null } : result)),
  };
}

// The "Test the connection longer" link of one result. `newest` answers the latest copy of the
// run (the frame's shown run when it is the same); `apply` hands the updated run back to the frame.
export async function holdOneResult(
  api: HoldApi & Pick<RunStoreApi, "saveRun" | "listRuns"> & ShareApi,
  run: CheckRun,
  site: string,
  newest: (id: string) => CheckRun | null,
  apply: (run: CheckRun) => void,
): Promise<void> {
  const key = markKey(run.id, site);
  if (running.get().has(key)) return;
  setMark(key, true);
  let report: HoldReport;
  try {
    report = await api.holdTest(site);
  } catch {
    return;
  } finally {
    setMark(key, false);
  }
  const updated = withHold(newest(run.id) ?? run, site, report);
  apply(updated);
  await saveAndList(api, updated);
  await shareHoldResult(api, updated, site);
}
