// The banners about the program itself under the range bar (an update, a notice from the maker,
// measuring without ICMP permission, which an administrator may have turned off) and the screen that replaces them all when this version is
// no longer supported.
import { useRef, useState } from "preact/hooks";
import { dashboard } from "../../bridge";
import type { FormatText } from "../../i18n/dashboard-texts";
import type { DashboardTable } from "../../i18n/dashboard/table";
import { useLanguage } from "../../i18n/LanguageProvider";
import { useFocusTrap } from "../../theme/focus-trap";
import { Icon } from "../../theme/icons";
import { ProductMark } from "../../theme/ProductMark";
import "./status-banners.css";
import { actionPossible, bannersFor, isBusy, type AppStatusView, type UpdatePhase, type useAppStatus } from "./use-app-status";

export function actionLabel(phase: UpdatePhase, selfUpdate: boolean, table: DashboardTable, format: FormatText): string {
  if (phase.kind === "downloading") return format(table.downloading, { percent: phase.percent === null ? "unknown" : String(phase.percent) });
  if (phase.kind === "installing") return table.installing;
  return selfUpdate ? table.updateNow : table.getUpdate;
}

type Updates = ReturnType<typeof useAppStatus>;

function ActionButton({ updates, status, table, class: className }: { updates: Updates; status: AppStatusView; table: DashboardTable; class: string }) {
  const { format } = useLanguage().dashboard;
  return (
    <button type="button" class={className} disabled={isBusy(updates.phase)} onClick={() => void updates.act()}>
      {actionLabel(updates.phase, status.selfUpdate, table, format)}
    </button>
  );
}

export function UnsupportedScreen({ updates, table }: { updates: Updates; table: DashboardTable }) {
  const status = updates.status;
  const open = status !== null && bannersFor(status, updates.dismissed).unsupported;
  const { format } = useLanguage().dashboard;
  const screen = useRef<HTMLDivElement>(null);
  // Nothing behind the screen may be used, by mouse or keyboard.
  useFocusTrap(screen, open);
  if (!open || status === null) return null;
  const phase = updates.phase;
  return (
    <div ref={screen} tabIndex={-1} class="unsupported-screen" role="alertdialog" aria-modal="true" aria-labelledby="unsupported-title">
      <div class="unsupported-column">
        <ProductMark size={64} />
        <h1 id="unsupported-title" class="unsupported-title">{table.unsupportedTitle}</h1>
        <p class="unsupported-body">{format(table.unsupportedBody, { current: status.currentVersion, latest: status.latestVersion ?? "unknown" })}</p>
        {actionPossible(status) && <ActionButton updates={updates} status={status} table={table} class="unsupported-action" />}
        {phase.kind === "failed" && (
          <p class="unsupported-failure toned tone-bad" role="alert">
            {format(table.updateFailed, { message: phase.message })}
            {status.updateUrl !== null && (
              <>
                {" "}
                <button type="button" class="link-button" onClick={updates.openDownloadPage}>
                  {table.downloadInstead}
                </button>
              </>
            )}
          </p>
        )}
      </div>
    </div>
  );
}

// What a failed elevated restart leaves: "cancelled" when the user declined the prompt; when the
// system had nothing to ask for the password with (no authentication agent, or no polkit service
// to reach), that fact, with pkexec's own line kept for the details; any other failure is the
// native side's reason. Apart from a cancellation, a new try would meet the same refusal.
export type RelaunchFailure =
  | { kind: "cancelled" }
  | { kind: "no-prompt"; details: string }
  | { kind: "refused"; reason: string };

const NO_PASSWORD_PROMPT = /Error getting authority|No authentication agent found/i;

export function relaunchFailure(error: unknown): RelaunchFailure {
  if (error === "cancelled" || typeof error !== "string" || error === "") return { kind: "cancelled" };
  if (NO_PASSWORD_PROMPT.test(error)) return { kind: "no-prompt", details: error };
  return { kind: "refused", reason: error };
}

// The pill follows the elevated restart; a refusal is said in place of the request.
function PingModeBanner({ table }: { table: DashboardTable }) {
  const [state, setState] = useState<{ kind: "idle" | "waiting" } | RelaunchFailure>({ kind: "idle" });
  const restart = () => {
    setState({ kind: "waiting" });
    dashboard.relaunchAsAdmin().catch((error: unknown) => setState(relaunchFailure(error)));
  };
  if (state.kind === "refused" || state.kind === "no-prompt") {
    return (
      <div class="status-banner ping-mode-banner tone-box tone-warn" role="status">
        <Icon name="alert" />
        <span class="status-banner-text">
          {table.adminBanner}
          {state.kind === "refused" ? (
            <span class="ping-mode-reason">{state.reason}</span>
          ) : (
            <details class="ping-mode-reason">
              <summary>{table.adminNoPrompt}</summary>
              <code class="ping-mode-details" dir="ltr">{state.details}</code>
            </details>
          )}
        </span>
      </div>
    );
  }
  const pill = state.kind === "waiting" ? table.adminWaiting : state.kind === "cancelled" ? table.adminCancelled : table.adminRestart;
  return (
    <button type="button" class="status-banner ping-mode-banner tone-box tone-warn" title={table.adminTitle}
      disabled={state.kind === "waiting"} onClick={restart}>
      <Icon name="alert" />
      <span class="status-banner-text">{table.adminBanner}</span>
      <span class="status-banner-pill">{pill}</span>
    </button>
  );
}

// Where an administrator turned the permission off, the banner says so and offers no request: the
// native side would refuse it, and a grant made anyway would go against the administrator.
function PingModeTurnedOffBanner({ table }: { table: DashboardTable }) {
  return (
    <div class="status-banner ping-mode-banner tone-box tone-warn" role="status">
      <Icon name="alert" />
      <span class="status-banner-text">{table.adminTurnedOff}</span>
    </div>
  );
}

export function StatusBanners({ updates, pingMode, table }: { updates: Updates; pingMode: string; table: DashboardTable }) {
  const { format } = useLanguage().dashboard;
  const status = updates.status;
  const shown = bannersFor(status, updates.dismissed);
  const phase = updates.phase;
  return (
    <>
      {status !== null && shown.update && (
        <div class="status-banner tone-box tone-good" role="status">
          <Icon name="download" />
          <span class="status-banner-text">
            {format(table.updateAvailable, { latest: status.latestVersion ?? "", current: status.currentVersion })}
            {phase.kind === "failed" && (
              <>
                {" "}
                <span class="toned tone-bad">{format(table.updateFailedShort, { message: phase.message })}</span>
              </>
            )}
          </span>
          <ActionButton updates={updates} status={status} table={table} class="status-banner-action" />
          {!isBusy(phase) && (
            <button type="button" class="status-banner-close" title={table.later} aria-label={table.later} onClick={updates.dismiss}>
              <Icon name="close" />
            </button>
          )}
        </div>
      )}
      {status !== null && shown.notice && (
        <div class="status-banner notice-banner" role="note">
          <Icon name="info" />
          <span class="status-banner-text">{status.noticeText}</span>
          {status.noticeUrl !== null && (
            <button type="button" class="link-button" onClick={updates.openNotice}>
              {table.noticeMore}
            </button>
          )}
        </div>
      )}
      {pingMode === "tcp-fallback" && <PingModeBanner table={table} />}
      {pingMode === "tcp-fallback-opted-out" && <PingModeTurnedOffBanner table={table} />}
    </>
  );
}
