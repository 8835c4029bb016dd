// The History tab: every saved run, newest first, to open again or delete.
import { useEffect, useState } from "preact/hooks";
import type { SiblingTable } from "../../../i18n/sibling/table";
import type { LanguageCode } from "../../../i18n/languages";
import { formatDateTime, pageLocale } from "../../../format/format";
import { Icon } from "../../../theme/icons";
import { networkLine, runCounts, runListName } from "./run-record";
import type { CheckRun } from "../../../bridge/types";
import { refreshSavedRuns, useSavedRuns, type RunStoreApi } from "./saved-runs";
import "./runs.css";
import { formatText } from "../../../i18n/dashboard-texts";

export function SavedRunsView({ api, texts, language, busy, shownRunId, onOpen, onShownDeleted }: {
  api: Pick<RunStoreApi, "listRuns" | "deleteRun" | "deleteAllRuns">;
  texts: SiblingTable;
  language: LanguageCode;
  // A run is going: deleting the shown run keeps it shown.
  busy: boolean;
  shownRunId: string | null;
  // Show this run in the Test tab (and drop any share prompt).
  onOpen: (run: CheckRun) => void;
  // The shown run was deleted: the result view goes back to its empty state.
  onShownDeleted: () => void;
}) {
  const runs = useSavedRuns();
  const [confirming, setConfirming] = useState(false);
  // "Open" was pressed while a run was going: said until the run ends.
  const [openRefused, setOpenRefused] = useState(false);
  useEffect(() => {
    if (!busy) setOpenRefused(false);
  }, [busy]);
  const locale = pageLocale(language);

  // The running test keeps the Test tab until it ends.
  const open = (run: CheckRun) => {
    if (busy) setOpenRefused(true);
    else onOpen(run);
  };

  const remove = async (id: string) => {
    try {
      await api.deleteRun(id);
    } catch {
      // What is still on disk shows after the listing.
    }
    if (id === shownRunId && !busy) onShownDeleted();
    await refreshSavedRuns(api);
  };

  const removeAll = async () => {
    setConfirming(false);
    try {
      await api.deleteAllRuns();
    } catch {
      // As for one run.
    }
    if (!busy) onShownDeleted();
    await refreshSavedRuns(api);
  };

  return (
    <div class="history">
      {busy && openRefused && <p class="history-busy toned tone-warn" role="status">{texts.historyBusy}</p>}
      {runs.length > 0 && (
        <div class="history-top">
          {confirming ? (
            <div class="history-confirm" role="group">
              <span class="toned tone-bad">{texts.share.historyDeleteConfirm}</span>
              <button type="button" class="btn history-danger" onClick={() => void removeAll()}>{texts.share.historyDeleteAll}</button>
              <button type="button" class="btn" onClick={() => setConfirming(false)}>{texts.cancel}</button>
            </div>
          ) : (
            <button type="button" class="btn history-delete-all" onClick={() => setConfirming(true)}>
              <Icon name="trash" size={14} />
              <span>{texts.share.historyDeleteAll}</span>
            </button>
          )}
        </div>
      )}
      {runs.length === 0 ? (
        <div class="vessa-card history-empty">
          <Icon name="clock" size={20} />
          <span>{texts.noRuns}</span>
        </div>
      ) : (
        <ul class="history-list">
          {runs.map((run) => {
            const counts = runCounts(run.results);
            const when = formatDateTime(run.startedAt, locale);
            return (
              <li class="vessa-card history-run" key={run.id}>
                <div class="history-text">
                  <div class="history-when">{when}</div>
                  <div class="history-details muted">
                    <span class="ltr">{networkLine(run, texts)}</span>
                    {` · ${runListName(run, texts, language)} · ${formatText(texts.sitesCount, { count: run.results.length })} · ${formatText(texts.counts, counts)}`}
                    {run.stopped === true && <span class="toned tone-warn">{` · ${texts.stoppedTag}`}</span>}
                  </div>
                </div>
                <div class="history-actions">
                  <button type="button" class="btn history-open" aria-label={`${texts.open}: ${when}`} onClick={() => open(run)}>{texts.open}</button>
                  <button type="button" class="btn btn-icon" title={texts.delete} aria-label={`${texts.delete}: ${when}`} onClick={() => void remove(run.id)}>
                    <Icon name="trash" size={14} />
                  </button>
                </div>
              </li>
            );
          })}
        </ul>
      )}
    </div>
  );
}
