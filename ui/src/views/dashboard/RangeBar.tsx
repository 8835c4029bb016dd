// The range selector and the incident-log button with its count.
import type { HistoryRange } from "../../bridge/types";
import type { DashboardTable } from "../../i18n/dashboard/table";
import { useLanguage } from "../../i18n/LanguageProvider";
import { Icon } from "../../theme/icons";
import { RadioGroup } from "../../theme/RadioGroup";

export const RANGES: HistoryRange[] = ["1m", "5m", "1h", "24h"];

export function rangeText(range: HistoryRange, table: DashboardTable): string {
  return { "1m": table.range1m, "5m": table.range5m, "1h": table.range1h, "24h": table.range24h }[range];
}

export function RangeBar({ range, onRange, incidentCount, openIncidents }: {
  range: HistoryRange;
  onRange: (range: HistoryRange) => void;
  incidentCount: number;
  openIncidents: () => void;
}) {
  const { table } = useLanguage().dashboard;
  return (
    <div class="range-bar">
      <RadioGroup options={RANGES} value={range} onValue={onRange} label={table.rangeLabel} class="range-selector"
        optionClass={(_, on) => (on ? "range-segment range-segment-on" : "range-segment")}>
        {(value) => rangeText(value, table)}
      </RadioGroup>
      <button type="button" class="btn incident-button" onClick={openIncidents} aria-label={table.incidentLog} title={table.incidentLog}>
        <Icon name="list" />
        <span class="header-button-text">{table.incidentLog}</span>
        {incidentCount > 0 && <span class="tone-badge tone-bad" data-testid="incident-count">{incidentCount}</span>}
      </button>
    </div>
  );
}
