// The incident log drawer: polls the engine's incidents while the page is visible (open or not,
// so the range bar's badge stays current), lists them newest first, exports and clears them.
import { useState } from "preact/hooks";
import { dashboard } from "../../bridge";
import type { Incident } from "../../bridge/types";
import { fileStamp, formatDateTime } from "../../format/format";
import { useLanguage } from "../../i18n/LanguageProvider";
import { useConfirm, useDocumentVisible, usePoll } from "../../theme/hooks";
import { Icon } from "../../theme/icons";
import { saveTextFile } from "../../theme/save-text-file";
import { Drawer } from "../Drawer";
import { incidentDetail, incidentKind, incidentTarget } from "./incident-texts";

export const INCIDENT_POLL_MS = 3_000;

export function IncidentLog({ open, close, onCount }: { open: boolean; close: () => void; onCount: (count: number) => void }) {
  const texts = useLanguage().dashboard;
  const { table } = texts;
  const visible = useDocumentVisible();
  const [list, setList] = useState<Incident[]>([]);

  usePoll(() => dashboard.getIncidents(), INCIDENT_POLL_MS, visible, "incidents", (incidents) => {
    const next = Array.isArray(incidents) ? incidents : [];
    setList(next);
    onCount(next.length);
  });

  const clear = useConfirm(() => {
    dashboard.clearIncidents().then(
      () => {
        setList([]);
        onCount(0);
      },
      () => undefined,
    );
  });

  const exportCsv = async () => {
    try {
      const csv = await dashboard.incidentsToCsv();
      await saveTextFile(`vessa-incidents-${fileStamp()}.csv`, "csv", csv);
    } catch {
      // A failed export or save shows nothing; the user can try again.
    }
  };

  const empty = list.length === 0;
  const newestFirst = [...list].reverse();
  return (
    <Drawer open={open} close={close} title={table.incidentLog} icon="list" name="incident-log">
      <div class="drawer-row">
        <span class="muted">{texts.format(table.recordedEvents, { count: list.length })}</span>
        <span class="drawer-row-actions">
          <button type="button" class="btn" disabled={empty} onClick={exportCsv}>
            <Icon name="download" />
            {table.exportCsv}
          </button>
          <button
            type="button"
            class={clear.armed ? "btn tone-box tone-bad" : "btn"}
            disabled={empty}
            title={clear.armed ? table.clickAgain : table.clearLog}
            onClick={clear.click}
          >
            <Icon name="trash" />
            {clear.armed ? table.confirmClear : table.clear}
          </button>
        </span>
      </div>
      <div class="drawer-body">
        {empty ? (
          <p class="empty-line faint centred">{table.noIncidents}</p>
        ) : (
          <table class="incident-table">
            <thead>
              <tr>
                <th scope="col">{table.colTime}</th>
                <th scope="col">{table.colTarget}</th>
                <th scope="col">{table.colType}</th>
                <th scope="col">{table.colDetail}</th>
              </tr>
            </thead>
            <tbody>
              {newestFirst.map((incident, index) => {
                const kind = incidentKind(incident.kind, texts);
                return (
                  <tr key={`${incident.timestampMs}-${index}`}>
                    <td class="nowrap">{formatDateTime(incident.timestampMs)}</td>
                    <td>{incidentTarget(incident, texts)}</td>
                    <td class={kind.tone ? `toned tone-${kind.tone}` : ""}>{kind.word}</td>
                    <td>{incidentDetail(incident, texts)}</td>
                  </tr>
                );
              })}
            </tbody>
          </table>
        )}
      </div>
    </Drawer>
  );
}
