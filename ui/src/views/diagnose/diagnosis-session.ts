// The diagnose view's state, kept for as long as the dashboard lives, so that closing the view
// loses nothing. The native side runs one diagnosis at a time and queues a second call behind the
// first; opening the view while a run is under way therefore shows that run instead of queueing
// another, and the progress it has made so far.
import { useMemo } from "preact/hooks";
import { dashboard } from "../../bridge";
import { errorText } from "../../bridge/errors";
import { createStore, type ReadableStore } from "../../state/store";
import type { CheckOutcome, DiagnoseEvent, DiagnosisReport } from "../../bridge/diagnosis-records";

export type CheckState = "running" | CheckOutcome;

export interface Chooser {
  text: string;
  // A text id, or null for the first prompt.
  note: string | null;
}

export interface SessionState {
  report: DiagnosisReport | null;
  running: boolean;
  checks: ReadonlyMap<string, CheckState>;
  error: string | null;
  run: number;
  copied: boolean;
  chooser: Chooser | null;
  fineOpen: boolean;
}

export type RunDiagnosis = (targetId: string, onProgress: (event: DiagnoseEvent) => void) => Promise<DiagnosisReport>;

// The native diagnosis; the bridge hands over only well-formed progress events and reports.
export const nativeDiagnosis: RunDiagnosis = (targetId, onProgress) => dashboard.runDiagnostics(targetId, onProgress);

export const COPIED_MS = 2000;

// Views read the state with `useStore(session)`.
export interface DiagnosisSession extends ReadableStore<SessionState> {
  // Starts a run unless one is under way: opening the view and "Run again".
  start(targetId: string): void;
  markCopied(): void;
  setChooser(chooser: Chooser | null): void;
  toggleFine(): void;
}

const INITIAL: SessionState = {
  report: null, running: false, checks: new Map(), error: null, run: 0, copied: false, chooser: null, fineOpen: false,
};

export function createDiagnosisSession(runDiagnosis: RunDiagnosis): DiagnosisSession {
  const store = createStore(INITIAL);
  let copiedTimer: ReturnType<typeof setTimeout> | undefined;
  const update = (change: Partial<SessionState>) => store.update((state) => ({ ...state, ...change }));

  const begin = (targetId: string) => {
    const run = store.get().run + 1;
    update({ run, running: true, error: null, report: null, checks: new Map() });
    const latest = () => store.get().run === run;
    const onProgress = (event: DiagnoseEvent) => {
      if (!latest() || typeof event !== "object" || event === null) return;
      const checks = new Map(store.get().checks);
      if (event.event === "started" && typeof event.check === "string") checks.set(event.check, "running");
      else if (event.event === "finished" && event.outcome && typeof event.outcome.id === "string") checks.set(event.outcome.id, event.outcome);
      else return;
      update({ checks });
    };
    let settled: Promise<void>;
    try {
      settled = runDiagnosis(targetId, onProgress).then(
        (report) => { if (latest()) update({ report }); },
        (failure: unknown) => { if (latest()) update({ error: errorText(failure) }); },
      );
    } catch (failure) {
      settled = Promise.resolve().then(() => { if (latest()) update({ error: errorText(failure) }); });
    }
    void settled.finally(() => { if (latest()) update({ running: false }); });
  };

  return {
    get: store.get,
    subscribe: store.subscribe,
    start(targetId) {
      if (!store.get().running) begin(targetId);
    },
    markCopied() {
      clearTimeout(copiedTimer);
      update({ copied: true });
      copiedTimer = setTimeout(() => update({ copied: false }), COPIED_MS);
    },
    setChooser(chooser) {
      update({ chooser });
    },
    toggleFine() {
      update({ fineOpen: !store.get().fineOpen });
    },
  };
}

export function useDiagnosisSession(runDiagnosis: RunDiagnosis): DiagnosisSession {
  return useMemo(() => createDiagnosisSession(runDiagnosis), []);
}
