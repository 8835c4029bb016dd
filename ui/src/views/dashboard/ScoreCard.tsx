// The health score as a ring, its state and reason, the live readings and the criteria in force.
import { useRef } from "preact/hooks";
import type { ScoreCriteria, TargetReading, VessaScore } from "../../bridge/types";
import { formatLatency, formatOneDecimal, formatPercent } from "../../format/format";
import { useLanguage } from "../../i18n/LanguageProvider";
import { cubicBezier, useMotion } from "../../theme/motion";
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

// The radar's sweep turns once in 3.2 s; its ping grows from 0.55 to full size while fading out,
// every 2.6 s. Both are slow: 15 drawings a second look smooth for them.
const SWEEP_MS = 3200;
const PING_MS = 2600;
const RING_FPS = 15;
const pingEase = cubicBezier(0.2, 0.6, 0.4, 1);

function ScoreRing({ colour, tone, value, caption }: { colour: string; tone: string; value: number | string; caption: string }) {
  const sweep = useRef<HTMLDivElement>(null);
  const ping = useRef<HTMLDivElement>(null);
  useMotion((now) => {
    if (sweep.current) sweep.current.style.transform = `rotate(${(((now % SWEEP_MS) / SWEEP_MS) * 360).toFixed(1)}deg)`;
    if (ping.current) {
      const grown = pingEase((now % PING_MS) / PING_MS);
      ping.current.style.transform = `scale(${(0.55 + 0.45 * grown).toFixed(3)})`;
      ping.current.style.opacity = (0.5 * (1 - grown)).toFixed(3);
    }
  }, RING_FPS);
  return (
    <div class="score-ring" dir="ltr" style={{ "--ring": colour }}>
      <div class="score-ring-glow" />
      <div ref={ping} class={`score-ring-pulse tone-${tone}`} />
      <div class="score-ring-disc">
        <div ref={sweep} class="score-ring-sweep" />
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
