// Under a result row: a running hold test, its outcome in a box that opens to the explanation,
// chart and exchange log, or the link that starts one; then the comparison line.
import { useState } from "preact/hooks";
import { holdText } from "../../../i18n/hold-texts";
import type { LanguageCode } from "../../../i18n/languages";
import { Icon } from "../../../theme/icons";
import { DrawnIcon } from "../../../theme/drawn-icon";
import { CHART_HEIGHT, CHART_WIDTH, chartBars, exchangeLog, explanationLines, holdErrorLine, holdTone } from "./hold-report";
import type { CompareEntry, HoldReport, HoldResult } from "../../../bridge/types";
import { useHoldRunning } from "./hold-runs";
import "./hold.css";

export function HoldChart({ report, label }: { report: HoldReport; label: string }) {
  const bars = chartBars(report);
  if (bars === null) return null;
  return (
    <figure class="hold-chart">
      <svg viewBox={`0 0 ${CHART_WIDTH} ${CHART_HEIGHT}`} preserveAspectRatio="none" role="img" aria-label={label}>
        <line x1={0} x2={CHART_WIDTH} y1={35.5} y2={35.5} class="hold-chart-base" />
        {bars.map((bar, index) => (
          <rect key={index} x={bar.x} width={bar.width} y={CHART_HEIGHT - bar.height} height={bar.height} />
        ))}
      </svg>
      <figcaption class="faint">{label}</figcaption>
    </figure>
  );
}

export function HoldLine({ language, runId, site, outcome, report, compare, canTest, onTest }: {
  language: LanguageCode;
  runId: string;
  site: string;
  // The result row's `hold`, when it has one.
  outcome?: HoldResult | null;
  // The run's full hold report of this site, when it has one.
  report?: HoldReport | null;
  compare?: CompareEntry | null;
  // The run has finished, no run is going and the site has a result.
  canTest: boolean;
  onTest: () => void;
}) {
  const testing = useHoldRunning(runId, site);
  const [open, setOpen] = useState(false);
  const shown = report?.result ?? outcome ?? null;
  const code = shown?.code ?? null;
  const t = (key: string) => holdText(language, key);

  let line = null;
  if (testing) {
    line = (
      <p class="hold-running muted" role="status">
        <Icon name="spinner" size={12} class="spin" />
        <span>{t("hold.running")}</span>
      </p>
    );
  } else if (report?.error && code === null) {
    line = <p class="hold-error muted">{holdErrorLine(language, report.error)}</p>;
  } else if (shown && code !== null) {
    const bodyId = `hold-body-${runId}-${site}`;
    line = (
      <div class={`hold-box hold-${holdTone(code)}`}>
        <button type="button" class="hold-head" aria-expanded={open} aria-controls={bodyId} onClick={() => setOpen(!open)}>
          <Icon name="timer" size={14} />
          <span class="hold-title">{t(`hold.${code}.title`)}</span>
          <Icon name="chevronDown" size={14} class={open ? "hold-chevron hold-chevron-open" : "hold-chevron"} />
        </button>
        {open && (
          <div class="hold-body" id={bodyId}>
            {explanationLines(language, shown).map((text) => <p key={text}>{text}</p>)}
            {report && <HoldChart report={report} label={t("hold.chart")} />}
            {report && <pre class="hold-log">{exchangeLog(report).join("\n")}</pre>}
          </div>
        )}
      </div>
    );
  } else if (canTest) {
    line = (
      <button type="button" class="hold-link" onClick={onTest}>
        {/* Under every row of a finished run: drawn as a picture, in the link's colour. */}
        <DrawnIcon name="timer" colour="--color-primary" size={14} />
        <span>{t("hold.button")}</span>
      </button>
    );
  }

  const compareLine = compare && !testing && (
    <p class={compare.code === "cut_by_name" || compare.code === "cut_by_address" ? "hold-compare toned tone-bad" : "hold-compare muted"}>
      {holdText(language, `hold.compare.${compare.code}`, { control: compare.control })}
    </p>
  );

  if (!line && !compareLine) return null;
  return (
    <div class="hold-line">
      {line}
      {compareLine}
    </div>
  );
}
