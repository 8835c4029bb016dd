// The History list: the last answer of the run store's listing, refreshed when the panel is built,
// after each save and after each delete. A failed listing keeps the list it had.
import { useEffect, useState } from "preact/hooks";
import type { JsonObject, JsonValue } from "../../../bridge/types";
import { isCheckRun, type CheckRun } from "./run-record";

export interface RunStoreApi {
  listRuns(): Promise<JsonValue[]>;
  saveRun(run: JsonObject & { id: string }): Promise<unknown>;
  deleteRun(id: string): Promise<unknown>;
  deleteAllRuns(): Promise<unknown>;
}

let runs: CheckRun[] = [];
const listeners = new Set<(runs: CheckRun[]) => void>();

export function savedRuns(): CheckRun[] {
  return runs;
}

export async function refreshSavedRuns(api: Pick<RunStoreApi, "listRuns">): Promise<CheckRun[]> {
  try {
    const answer = await api.listRuns();
    runs = (answer as unknown[]).filter(isCheckRun);
    for (const listener of [...listeners]) listener(runs);
  } catch {
    // The store could not be read: the list stays as it was.
  }
  return runs;
}

// Saves a finished run (a failure is ignored: it is still shown, only not listed) and lists again.
export async function saveAndList(api: Pick<RunStoreApi, "listRuns" | "saveRun">, run: CheckRun): Promise<void> {
  try {
    await api.saveRun(run as unknown as JsonObject & { id: string });
  } catch {
    // Not saved; listed again anyway.
  }
  await refreshSavedRuns(api);
}

export function useSavedRuns(): CheckRun[] {
  const [list, setList] = useState(runs);
  useEffect(() => {
    listeners.add(setList);
    setList(runs);
    return () => {
      listeners.delete(setList);
    };
  }, []);
  return list;
}
