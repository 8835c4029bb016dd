// The health score as a ring, its state and reason, the live readings and the criteria in force.
import type { ScoreCriteria, TargetReading, VessaScore } from "../../bridge/types";
import { formatLatency, formatOneDecimal, formatPercent } from "../../format/format";
import { useLanguage } from "../../i18n/LanguageProvider";
import { scoreStateTone, scoreStateWord, statusTone, TONE_COLOURS } from "../../theme/tones";
import { criteriaModeName, criteriaSummary, reasonText } from "./score-display";

export function ScoreCard({ score, targetLabel, rangeLabel, reading, criteria }: {
  score: VessaScore | null;
  targetLabel: string;
  rangeLabel: string;
  reading: TargetReading | null;
  criteria: ScoreCriteria;
}) {
  const texts = useLanguage().dashboard;
  const { table, format } = texts;
  const state = score?.state ?? "degraded";
  const tone = scoreStateTone(state);
  const colour = TONE_COLOURS[tone];
  const reason = score ? reasonText(score.reason, texts) : null;
  const readingTone = reading ? statusTone(reading.status) : null;
  return (
    <section class="vessa-card dash-card score-card" aria-label={table.vessaScore}>
      <ScoreRing colour={colour} tone={tone} value={score ? Math.round(score.score) : "—"} caption={table.vessaScore} />
      <p class="score-state">
        <span class={`toned tone-${tone}`}>{scoreStateWord(state, table)}</span>
        {reason !== null && <span class="muted"> · {reason}</span>}
      </p>
      <p class="score-target faint">
        <span class="muted">{targetLabel}</span> · {rangeLabel}
      </p>
      <div class="score-tiles">
        <ScoreTile name={table.ping} unit="ms" value={formatLatency(reading?.latencyMs)} tone={readingTone} />
        <ScoreTile name={table.jitter} unit="ms" value={reading ? formatOneDecimal(reading.jitterMs) : "—"} tone={null} />
        <ScoreTile name={table.loss} unit="%" value={reading ? formatPercent(reading.packetLossPct, "one") : "—"} tone={null} />
      </div>
      <p class="score-rule faint">{table.scoreFormula}</p>
      <p class="score-criteria faint">
        {format(table.criteriaActive, { mode: criteriaModeName(criteria.mode, table) })}
        <br />
        {criteriaSummary(criteria, texts)}
      </p>
    </section>
  );
}

function ScoreTile({ name, unit, value, tone }: { name: string; unit: string; value: string; tone: string | null }) {
  return (
    <div class="score-tile">
      <div class={tone ? `score-tile-value toned tone-${tone}` : "score-tile-value"} dir="ltr">
        {value}
        {value !== "—" && <span class="unit faint"> {unit}</span>}
      </div>
      <div class="score-tile-name muted">{name}</div>
    </div>
  );
}

// The radar: a sweep turning and a ping growing out of the ring (the styles' radar-spin and
// radar-ping), each a small layer of its own.
function ScoreRing({ colour, tone, value, caption }: { colour: string; tone: string; value: number | string; caption: string }) {
  return (
    <div class="score-ring" dir="ltr" style={{ "--ring": colour }}>
      <div class="score-ring-glow" />
      <div class={`score-ring-pulse decorative-motion tone-${tone}`} />
      <div class="score-ring-disc">
        <div class="score-ring-sweep decorative-motion" />
        <div class="score-ring-line score-ring-line-1" />
        <div class="score-ring-line score-ring-line-2" />
      </div>
      <div class="score-ring-value">
        <span class="score-number" data-testid="score-value">{value}</span>
        <span class="score-caption">{caption}</span>
      </div>
    </div>
  );
}
