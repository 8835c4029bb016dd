// The application status and the self-update it offers: the status is asked for when the
// dashboard starts and every 12 hours (desktop only; a failure keeps the previous one), and the
// update action runs the check, the download with its progress, the install and the restart.
import { useCallback, useEffect, useMemo, useRef, useState } from "preact/hooks";
import { CONNECTION_LOST, dashboard, openUrl, processRestart } from "../../bridge";
import { checkForUpdate, downloadAndInstall } from "../../bridge/updater";

export const STATUS_INTERVAL_MS = 43_200_000;

import type { AppStatusView } from "../../bridge/records";
export type { AppStatusView } from "../../bridge/records";

export type UpdatePhase =
  | { kind: "idle" }
  // The updater is asked whether there is a package; the button reads as when idle.
  | { kind: "checking" }
  | { kind: "downloading"; percent: number | null }
  | { kind: "installing" }
  | { kind: "failed"; message: string };

// One update at a time: the action is off from the click until the check found nothing, the
// install failed or the program restarts.
export const isBusy = (phase: UpdatePhase) => phase.kind === "checking" || phase.kind === "downloading" || phase.kind === "installing";
export const actionPossible = (status: AppStatusView) => status.selfUpdate || status.updateUrl !== null;

// What the banners show for a status (none before the first status or outside the desktop app).
export function bannersFor(status: AppStatusView | null, dismissed: boolean) {
  if (status === null) return { unsupported: false, update: false, notice: false };
  if (status.unsupported) return { unsupported: true, update: false, notice: false };
  return {
    unsupported: false,
    update: status.updateAvailable && actionPossible(status) && !dismissed,
    notice: status.noticeText !== null && status.noticeText !== "",
  };
}

function failureText(error: unknown): string {
  if (typeof error === "object" && error !== null && typeof (error as { message?: unknown }).message === "string") {
    return (error as { message: string }).message;
  }
  return String(error);
}

function openAddress(url: string | null) {
  if (url !== null) openUrl(url).catch(() => undefined);
}

export function useAppStatus(desktop: boolean) {
  const [status, setStatus] = useState<AppStatusView | null>(null);
  const [phase, setPhase] = useState<UpdatePhase>({ kind: "idle" });
  const [dismissed, setDismissed] = useState(false);
  // Set at the click itself, before the page redraws the button disabled.
  const running = useRef(false);

  useEffect(() => {
    if (!desktop) return;
    const ask = () => {
      dashboard.getAppStatus().then(setStatus, () => undefined);
    };
    ask();
    const timer = setInterval(ask, STATUS_INTERVAL_MS);
    return () => clearInterval(timer);
  }, [desktop]);

  const act = useCallback(async () => {
    if (status === null || running.current) return;
    if (!status.selfUpdate) {
      openAddress(status.updateUrl);
      return;
    }
    running.current = true;
    // A new attempt starts clean: the failure of the one before goes.
    setPhase({ kind: "checking" });
    try {
      const update = await checkForUpdate();
      if (update === null) {
        setPhase({ kind: "idle" });
        openAddress(status.updateUrl);
        return;
      }
      setPhase({ kind: "downloading", percent: null });
      let total = 0;
      let received = 0;
      await downloadAndInstall(update.rid, (message) => {
        if (message.event === "Started") {
          total = message.data?.contentLength ?? 0;
        } else if (message.event === "Progress") {
          received += message.data.chunkLength;
          setPhase({ kind: "downloading", percent: total > 0 ? Math.round((received / total) * 100) : null });
        } else if (message.event === "Finished") {
          setPhase({ kind: "installing" });
        }
      });
      await processRestart().catch((error: unknown) => {
        // A page in a browser tab loses its connection when the program it talks to restarts:
        // that is the restart happening, not a failed update.
        if (error !== CONNECTION_LOST) throw error;
      });
    } catch (error) {
      setPhase({ kind: "failed", message: failureText(error) });
    } finally {
      running.current = false;
    }
  }, [status]);

  // One record while nothing changes, so the banners skip the dashboard's redrawing.
  return useMemo(() => ({
    status,
    phase,
    dismissed,
    dismiss: () => setDismissed(true),
    act,
    openDownloadPage: () => openAddress(status?.updateUrl ?? null),
    openNotice: () => openAddress(status?.noticeUrl ?? null),
  }), [status, phase, dismissed, act]);
}
