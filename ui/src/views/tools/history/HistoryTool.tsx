// The History view: the recorded runs of ping, traceroute, port check and DNS lookup, newest
// first, with a filter, expandable details and a guarded clear.
import { useEffect, useRef, useState } from "preact/hooks";
import { dashboard } from "../../../bridge";
import { useLanguage } from "../../../i18n/LanguageProvider";
import { formatDateTime } from "../../../format/format";
import { useConfirm } from "../../../theme/hooks";
import { ActionButton, ChoiceList } from "../shared/controls";
import { HISTORY_TOOLS, toolEntry, toolTitle } from "../tool-list";
import type { ToolViewProps } from "../registry";
import { entryDetails, summaryLine, type HistoryEntry } from "./history-model";

export function HistoryTool({ active }: ToolViewProps) {
  const texts = useLanguage().dashboard;
  const { table } = texts;
  const [filter, setFilter] = useState("all");
  const [entries, setEntries] = useState<HistoryEntry[]>([]);
  const [loading, setLoading] = useState(false);
  const [expanded, setExpanded] = useState<number | null>(null);
  const alive = useRef(true);
  useEffect(() => () => {
    alive.current = false;
  }, []);

  const load = (tool: string) => {
    setLoading(true);
    dashboard.getToolHistory(tool === "all" ? null : tool, 200).then(
      (answer) => {
        if (!alive.current) return;
        setEntries(answer);
        setLoading(false);
      },
      () => {
        if (alive.current) setLoading(false);
      },
    );
  };

  useEffect(() => {
    if (active) load(filter);
  }, [active, filter]);

  const clear = useConfirm(() => {
    dashboard.clearToolHistory(filter === "all" ? null : filter).then(
      () => {
        if (alive.current) load(filter);
      },
      () => undefined,
    );
  });

  const options = [
    { value: "all", label: table.allTools },
    ...HISTORY_TOOLS.map((id) => ({ value: id, label: toolTitle(toolEntry(id), table) })),
  ];

  return (
    <div class="tool-stack history-tool">
      <div class="tool-row history-toolbar">
        <ChoiceList value={filter} options={options} label={table.toolHistory} onValue={(value) => {
          setExpanded(null);
          clear.disarm();
          setFilter(value);
        }} />
        <ActionButton icon="trash" bad={clear.armed} onClick={clear.click} disabled={entries.length === 0}>
          {clear.armed ? table.clickAgain : table.clear}
        </ActionButton>
      </div>
      {entries.length === 0 ? (
        <p class={loading ? "tool-note" : "tool-note history-empty"}>{loading ? table.loading : table.noRuns}</p>
      ) : (
        <ul class="history-list">
          {entries.map((entry) => (
            <li key={entry.id}>
              <button type="button" class="history-row" aria-expanded={expanded === entry.id}
                onClick={() => setExpanded(expanded === entry.id ? null : entry.id)}>
                <span class="history-first">
                  <span class="history-chip">{HISTORY_TOOLS.includes(entry.tool as never) ? toolTitle(toolEntry(entry.tool as never), table) : entry.tool}</span>
                  <span class="history-host" dir="ltr">{entry.host}</span>
                  {entry.cancelled && <span class="toned tone-warn history-stopped">{table.stopped}</span>}
                </span>
                <span class="history-second faint">{formatDateTime(entry.startedAtMs)} · {summaryLine(entry, texts)}</span>
              </button>
              {expanded === entry.id && <EntryDetails entry={entry} />}
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}

function EntryDetails({ entry }: { entry: HistoryEntry }) {
  const { table } = useLanguage().dashboard;
  const details = entryDetails(entry, table);
  if (details.kind === "chips") {
    return (
      <div class="history-details history-chips" dir="ltr">
        {details.chips.map((chip, index) => (
          <span key={index} class={chip.tone ? `history-detail-chip toned tone-${chip.tone}` : "history-detail-chip"}>{chip.text}</span>
        ))}
      </div>
    );
  }
  return (
    <div class="history-details history-lines" dir="ltr">
      {details.lines.map((line, index) => (
        <div key={index} class={line.tone ? `toned tone-${line.tone}` : undefined}>
          {line.recordType !== undefined && <span class="history-record-type">{line.recordType} </span>}
          {line.text}
        </div>
      ))}
    </div>
  );
}
