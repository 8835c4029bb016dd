// One reading of a floating window: a status dot, the label and the latency.
import type { ComponentChildren } from "preact";
import type { TargetReading, VessaMetrics } from "../../bridge/types";
import { formatLatency, formatOneDecimal, formatPercent } from "../../format/format";
import { useLanguage } from "../../i18n/LanguageProvider";
import { scoreStateWord, statusWord } from "../../theme/tones";
import { readingColour, scoreColour } from "./floating";

export function ReadingRow({ label, reading }: { label: string; reading: TargetReading | null | undefined }) {
  const { table } = useLanguage().dashboard;
  const word = reading ? statusWord(reading.status, table) : "";
  return (
    <div class="reading-row" role="group" aria-label={label}>
      <span class="reading-dot" style={{ background: readingColour(reading, 0.3) }} aria-hidden="true" />
      <span class="reading-label">{label}</span>
      {word && <span class="visually-hidden">{word}</span>}
      <span class="reading-value" dir="ltr">
        {formatLatency(reading?.latencyMs)}
        <span class="unit"> ms</span>
      </span>
    </div>
  );
}

export function ScoreBlock({ score, state, colour }: { score: number | null; state: string; colour: string }) {
  return (
    <div class="score-block">
      <span class="score-block-value" style={{ color: colour }} dir="ltr">
        {score === null ? "—" : Math.round(score)}
      </span>
      <span class="score-block-state">{state}</span>
    </div>
  );
}

// The active target's jitter and loss, or a note that no reading has come yet.
export function JitterLine({ active }: { active: TargetReading | null }) {
  const { table, format } = useLanguage().dashboard;
  const label = active ? (active.id === "wan" ? table.internet : active.label) : "";
  return (
    <p class="jitter-line">
      {active ? format(table.jitterLossLine, { label, jitter: formatOneDecimal(active.jitterMs), loss: formatPercent(active.packetLossPct, "one") }) : table.waitingReading}
    </p>
  );
}

// The score beside the router, internet and (when it is a service) active-target readings.
export function FloatingReadings({ metrics, children }: { metrics: VessaMetrics | null; children?: ComponentChildren }) {
  const { table } = useLanguage().dashboard;
  const active = metrics?.activeTarget ?? null;
  const third = active && active.id !== "wan" ? active : null;
  return (
    <div class="floating-body">
      <ScoreBlock
        score={metrics ? metrics.vessaScore?.score ?? null : null}
        state={metrics ? scoreStateWord(metrics.vessaScore?.state, table) : table.score}
        colour={scoreColour(metrics)}
      />
      <div class="reading-rows">
        <ReadingRow label={table.router} reading={metrics?.gateway} />
        <ReadingRow label={table.internet} reading={metrics?.wan} />
        {third && <ReadingRow label={third.label} reading={third} />}
        {children}
      </div>
    </div>
  );
}
