// Consent, the queue of reports waiting to be sent and the count of share prompts, all in local
// storage, and the one sending loop. Views subscribe to learn of changes.
import {
  readAutoShare, readShareAsked, readShareQueue, writeAutoShare, writeShareAsked, writeShareQueue,
} from "../../../bridge/storage";
import type { ShareableRun, SharedReport, ShareInput } from "../../../bridge/types";
import { CONNECTION_LOST } from "../../../bridge/errors";
import { NoNativeSideError, PlatformUnavailableError } from "../../../bridge/platform";
import { STORAGE_KEYS, removeKey } from "../../../bridge/storage";
import { createStore, type ReadableStore } from "../../../state/store";

// The part of the panel's command facade that sharing uses.
export interface ShareApi {
  sharePreview(run: ShareInput): Promise<SharedReport>;
  shareSend(report: SharedReport): Promise<unknown>;
}

// What the last sending learned that the user should see: no service in this build, or a queued
// report the native side refused (dropped, so that it is not retried forever).
export type ShareNotice = { kind: "noService" } | { kind: "dropped"; error: string } | null;

// The sharing state that views show: consent, the waiting reports, the last notice.
export interface ShareState {
  consent: boolean | null;
  waiting: number;
  notice: ShareNotice;
}

let sending: Promise<void> | null = null;
let notice: ShareNotice = null;

const readShareState = (): ShareState => ({ consent: shareConsent(), waiting: shareQueue().length, notice });
const share = createStore<ShareState>({ consent: null, waiting: 0, notice: null });
// Read again after every change of consent, queue or notice.
export const shareState: ReadableStore<ShareState> = share;

function changed(): void {
  share.set(readShareState());
}

// Reads consent and queue again: local storage may have changed since the last change made here
// (by another window, or before the panel first opened).
export function refreshShareState(): void {
  changed();
}

export function shareConsent(): boolean | null {
  return readAutoShare();
}

// Turning sharing off also forgets every report still waiting.
export function setShareConsent(on: boolean): void {
  writeAutoShare(on);
  if (!on) writeShareQueue([]);
  changed();
}

const isReport = (value: unknown): value is SharedReport =>
  typeof value === "object" && value !== null && !Array.isArray(value);

export function shareQueue(): SharedReport[] {
  return readShareQueue().filter(isReport);
}

export function shareNotice(): ShareNotice {
  return notice;
}

// Reads the prompt count and stores it plus one; answers the count read.
export function countSharePrompt(): number {
  const asked = Math.max(0, readShareAsked());
  writeShareAsked(asked + 1);
  return asked;
}

export function errorMessage(error: unknown): string {
  if (typeof error === "string") return error;
  if (error instanceof Error) return error.message;
  if (typeof error === "object" && error !== null && typeof (error as { message?: unknown }).message === "string") {
    return (error as { message: string }).message;
  }
  return String(error);
}

// A build without service hosts answers every service call with "no ... host".
export function isNoService(error: unknown): boolean {
  return /^no( report)? host$/.test(errorMessage(error));
}

// A failure on the way to the service names the service ("https://host: ..."); a lost link to the
// native side is said as such. Anything else is the native side refusing the report itself,
// which no later attempt will change.
function isRefusal(error: unknown): boolean {
  if (isNoService(error) || error instanceof NoNativeSideError || error instanceof PlatformUnavailableError) return false;
  const text = errorMessage(error);
  return !text.includes("://") && text !== CONNECTION_LOST;
}

function setNotice(next: ShareNotice): void {
  notice = next;
  changed();
}

// Sends the queue, oldest first, one sending at a time. A failure stops it and keeps the queue;
// a refused report is dropped with a notice and the sending goes on.
export function sendShareQueue(api: ShareApi): Promise<void> {
  if (sending) return sending;
  const run = async () => {
    for (;;) {
      const queue = shareQueue();
      if (queue.length === 0) return;
      try {
        await api.shareSend(queue[0]);
        if (notice?.kind === "noService") setNotice(null);
      } catch (error) {
        if (!isRefusal(error)) {
          if (isNoService(error)) setNotice({ kind: "noService" });
          return;
        }
        setNotice({ kind: "dropped", error: errorMessage(error) });
      }
      // Read again: reports queued meanwhile stay behind the one just handled.
      const now = shareQueue();
      if (now.length > 0 && JSON.stringify(now[0]) === JSON.stringify(queue[0])) writeShareQueue(now.slice(1));
      changed();
    }
  };
  const started = run().finally(() => {
    sending = null;
  });
  sending = started;
  return started;
}

export function enqueueReport(api: ShareApi, report: SharedReport): Promise<void> {
  writeShareQueue([...shareQueue(), report]);
  changed();
  return sendShareQueue(api);
}

// Builds the report of a run natively and queues it; a failed preview queues nothing.
export async function shareRun(api: ShareApi, run: ShareableRun): Promise<void> {
  let report: SharedReport;
  try {
    report = await api.sharePreview({ ...run, app: "vessa" });
  } catch {
    return;
  }
  await enqueueReport(api, report);
}

// After a single hold test: only with consent, never for a hold-only run or a site of the user's
// own list, and only the results of that site that carry an outcome.
export async function shareHoldResult(api: ShareApi, run: ShareableRun, site: string): Promise<void> {
  if (readAutoShare() !== true || run.local === true) return;
  if (run.sites?.find((entry) => entry.site === site)?.category === "custom") return;
  const results = (run.results ?? []).filter((result) => result.site === site && typeof result.hold?.code === "string");
  if (results.length === 0) return;
  let report: SharedReport;
  try {
    report = await api.sharePreview({ ...run, app: "vessa", results, holdOnly: true });
  } catch {
    return;
  }
  await enqueueReport(api, report);
}

// The sharing steps at the end of a run; answers whether the share prompt should be created.
export function afterRunShare(api: ShareApi, run: ShareableRun): boolean {
  // A stopped run holds only part of its list, and a report of it would read as the whole list.
  const shareable = (run.results?.length ?? 0) > 0 && run.local !== true && run.stopped !== true;
  const consent = readAutoShare();
  if (consent === true && shareable) void shareRun(api, run);
  void sendShareQueue(api);
  return consent === false && shareable;
}

// For tests: forget the notice of an earlier test.
export function resetShareState(): void {
  notice = null;
  removeKey(STORAGE_KEYS.shareQueue);
  changed();
}

// The stored state as the page opens.
changed();
