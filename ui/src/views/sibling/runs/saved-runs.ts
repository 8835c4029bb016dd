// The History list: the last answer of the run store's listing, refreshed when the panel is built,
// after each save and after each delete. A failed listing keeps the list it had.
import { createStore, useStore } from "../../../state/store";
import type { CheckRun } from "../../../bridge/types";

export interface RunStoreApi {
  listRuns(): Promise<CheckRun[]>;
  saveRun(run: CheckRun): Promise<unknown>;
  deleteRun(id: string): Promise<unknown>;
  deleteAllRuns(): Promise<unknown>;
}

const runs = createStore<CheckRun[]>([]);

export function savedRuns(): CheckRun[] {
  return runs.get();
}

export async function refreshSavedRuns(api: Pick<RunStoreApi, "listRuns">): Promise<CheckRun[]> {
  try {
    runs.set(await api.listRuns());
  } catch {
    // The store could not be read: the list stays as it was.
  }
  return runs.get();
}

// Saves a finished run (a failure is ignored: it is still shown, only not listed) and lists again.
export async function saveAndList(api: Pick<RunStoreApi, "listRuns" | "saveRun">, run: CheckRun): Promise<void> {
  try {
    await api.saveRun(run);
  } catch {
    // Not saved; listed again anyway.
  }
  await refreshSavedRuns(api);
}

export function useSavedRuns(): CheckRun[] {
  return useStore(runs);
}
