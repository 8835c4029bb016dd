// One reading of a floating window: a status dot, the label and the latency.
import type { TargetReading } from "../../bridge/types";
import { formatLatency } from "../../format/format";
import { useLanguage } from "../../i18n/LanguageProvider";
import { statusWord } from "../../theme/tones";
import { readingColour } from "./floating";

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
