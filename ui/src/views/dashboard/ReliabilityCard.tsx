// The active target's jitter and loss, and its latency history as an area chart.
import type { HistoryPoint, TargetReading } from "../../bridge/types";
import { LatencyChart } from "../../charts/LatencyChart";
import { formatOneDecimal, formatPercent } from "../../format/format";
import { useLanguage } from "../../i18n/LanguageProvider";
import { Card } from "../../theme/Card";
import { statusTone, statusWord } from "../../theme/tones";

export function ReliabilityCard({ reading, label, history, onChartDrawn }: {
  reading: TargetReading | null;
  label: string;
  history: readonly HistoryPoint[];
  onChartDrawn?: (ms: number) => void;
}) {
  const { table, format } = useLanguage().dashboard;
  const tone = reading ? statusTone(reading.status) : null;
  const word = reading ? statusWord(reading.status, table) : "";
  // The address follows the name unless the name already carries it ("Public WAN (1.1.1.1)").
  const chip = reading && word ? (
    <span class={`status-chip ${tone ? `toned tone-${tone}` : ""}`}>
      <span class="status-dot" aria-hidden="true" />
      {word}
    </span>
  ) : undefined;
  return (
    <Card title={table.reliabilityTitle} icon="activity" labelledBy="reliability-title" action={chip} class="reliability-card">
      <p class="card-note faint">
        <span class="muted">{label}</span>
        {reading?.ip && !label.includes(reading.ip) ? <bdi dir="ltr"> ({reading.ip})</bdi> : null} - {table.reliabilityNote}
      </p>
      <div class="reliability-figures">
        <div>
          <bdi dir="ltr"><span class="big-figure">{reading ? formatOneDecimal(reading.jitterMs) : "—"}</span><span class="faint"> ms</span></bdi>
          <span class="faint"> {table.jitter}</span>
        </div>
        <div>
          <bdi dir="ltr"><span class="big-figure">{reading ? formatPercent(reading.packetLossPct, "one") : "—"}</span><span class="faint"> %</span></bdi>
          <span class="faint"> {table.loss}</span>
        </div>
      </div>
      <LatencyChart history={history} label={format(table.latencyChart, { label })} timeoutText={table.timeout} onDrawn={onChartDrawn} />
    </Card>
  );
}
