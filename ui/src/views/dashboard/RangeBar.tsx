// The range selector and the incident-log button with its count.
import type { HistoryRange } from "../../bridge/types";
import type { DashboardTable } from "../../i18n/dashboard/table";
import { useLanguage } from "../../i18n/LanguageProvider";
import { Icon } from "../../theme/icons";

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
      <div class="range-selector" role="radiogroup" aria-label={table.rangeLabel}>
        {RANGES.map((value) => (
          <button
            key={value}
            type="button"
            role="radio"
            aria-checked={value === range}
            tabIndex={value === range ? 0 : -1}
            class={value === range ? "range-segment range-segment-on" : "range-segment"}
            onClick={() => onRange(value)}
            onKeyDown={(event) => {
              const step = event.key === "ArrowRight" ? 1 : event.key === "ArrowLeft" ? -1 : 0;
              if (!step) return;
              event.preventDefault();
              const rtl = document.documentElement.dir === "rtl" ? -1 : 1;
              const next = RANGES[(RANGES.indexOf(range) + step * rtl + RANGES.length) % RANGES.length];
              onRange(next);
              const group = (event.currentTarget as HTMLElement).parentElement;
              requestAnimationFrame(() => (group?.querySelector('[aria-checked="true"]') as HTMLElement | null)?.focus());
            }}
          >
            {rangeText(value, table)}
          </button>
        ))}
      </div>
      <button type="button" class="btn incident-button" onClick={openIncidents} aria-label={table.incidentLog} title={table.incidentLog}>
        <Icon name="list" />
        <span class="header-button-text">{table.incidentLog}</span>
        {incidentCount > 0 && <span class="tone-badge tone-bad" data-testid="incident-count">{incidentCount}</span>}
      </button>
    </div>
  );
}
