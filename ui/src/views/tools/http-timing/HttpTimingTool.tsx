// HTTP timing: fetches one address, follows its redirects and shows where each request's time went.
import { useState } from "preact/hooks";
import { expert, toolErrorText } from "../../../bridge";
import { useLanguage } from "../../../i18n/LanguageProvider";
import { toolsText } from "../../../i18n/tools-texts";
import { ErrorLine, LabelledField, Note, ResultCard, RunButton, TextField, ValueRow } from "../shared/controls";
import { formatDuration } from "../shared/text";
import { useAlive } from "../use-alive";
import { hopRows, httpErrorText, phaseBars, statusTone, type Hop, type TimingReport } from "./http-timing";
import "../tool-views.css";

export function HttpTimingTool() {
  useLanguage();
  const [url, setUrl] = useState("");
  const [busy, setBusy] = useState(false);
  const [report, setReport] = useState<TimingReport | null>(null);
  const [error, setError] = useState<string | null>(null);
  const alive = useAlive();

  const run = () => {
    const address = url.trim();
    if (address === "" || busy) return;
    setBusy(true);
    setError(null);
    expert.toolHttpTiming(address).then(
      (answer) => alive.current && setReport(answer),
      (failure: unknown) => alive.current && setError(toolErrorText(failure)),
    ).finally(() => alive.current && setBusy(false));
  };

  const hops = report?.hops ?? [];
  const errorLine = error ?? (report && hops.length === 0 && report.error ? httpErrorText(report.error) : null);
  return (
    <div class="tv-view">
      <Note>{toolsText("httpNote")}</Note>
      <div class="tv-form-row">
        <LabelledField label={toolsText("httpUrlField")}>
          <TextField value={url} onValue={setUrl} placeholder={toolsText("httpUrlHint")} onEnter={run} />
        </LabelledField>
        <RunButton label={toolsText("httpRun")} icon="gauge" busy={busy} disabled={url.trim() === ""} onClick={run} />
      </div>
      {errorLine && <ErrorLine>{errorLine}</ErrorLine>}
      {hops.map((hop, index) => <HopCard key={index} hop={hop} step={hops.length > 1 ? index + 1 : null} />)}
      {report && hops.length > 0 && report.error === "too_many_redirects" && (
        <div class="toned tone-warn">{httpErrorText(report.error)}</div>
      )}
      {report && hops.length > 1 && (
        <div class="tv-bold">{toolsText("httpTotal")}: <span dir="ltr">{formatDuration(report.totalMs)}</span></div>
      )}
    </div>
  );
}

function HopCard({ hop, step }: { hop: Hop; step: number | null }) {
  return (
    <ResultCard>
      <div class="http-head">
        <span class="muted">{step !== null ? toolsText("httpStep", { n: step }) : ""}</span>
        {typeof hop.status === "number" && <span class={`http-status toned tone-${statusTone(hop.status)}`}>{hop.status}</span>}
      </div>
      <div class="tv-bold tv-select" dir="ltr">{hop.url}</div>
      {phaseBars(hop).map((bar) => (
        <div class="http-phase" key={bar.label}>
          <span class="muted">{bar.label}</span>
          <div class="http-track">
            <div
              class="http-bar"
              style={{
                insetInlineStart: `${bar.startPct}%`,
                width: `max(2px, min(${bar.widthPct}%, ${100 - bar.startPct}%))`,
                background: bar.colour,
              }}
            />
          </div>
          <span dir="ltr">{formatDuration(bar.ms)}</span>
        </div>
      ))}
      <div class="tv-bold">{toolsText("httpTotal")}: <span dir="ltr">{formatDuration(hop.totalMs)}</span></div>
      {hop.error && <div class="toned tone-bad">{httpErrorText(hop.error, hop.errorDetail)}</div>}
      {hopRows(hop).map(([label, value]) => <ValueRow key={label} label={label} value={value} />)}
      {hop.truncated && <Note>{toolsText("httpTruncated")}</Note>}
      {hop.headers?.length > 0 && (
        <div>
          <div class="tv-heading">{toolsText("httpHeadersTitle")}</div>
          {hop.headers.map((header, index) => (
            <div class="http-header tv-mono" dir="ltr" key={index}>
              <span class="muted tv-select">{header.name}</span>
              <span class="tv-bold tv-select">{header.value}</span>
            </div>
          ))}
        </div>
      )}
    </ResultCard>
  );
}
