// The clock check: asks several NTP servers at once how far this computer's clock is off.
import { useState } from "preact/hooks";
import { expert, toolErrorText } from "../../../bridge";
import { useLanguage } from "../../../i18n/LanguageProvider";
import { toolsText } from "../../../i18n/tools-texts";
import { Icon } from "../../../theme/icons";
import { ErrorLine, LabelledField, Note, ResultCard, RunButton, StatTile, TextField } from "../shared/controls";
import { useAlive } from "../use-alive";
import {
  BUILT_IN_SERVERS, delayText, ntpServers, offsetText, offsetTone, serverErrorText, verdictLines, verdictTone,
  type NtpReport, type NtpResult,
} from "./clock-check";
import "../tool-views.css";

export function ClockCheckTool() {
  useLanguage();
  const [extra, setExtra] = useState("");
  const [busy, setBusy] = useState(false);
  const [report, setReport] = useState<NtpReport | null>(null);
  const [error, setError] = useState<string | null>(null);
  const alive = useAlive();

  const run = () => {
    if (busy) return;
    setBusy(true);
    setError(null);
    expert.toolNtpCheck(ntpServers(extra)).then(
      (answer) => alive.current && setReport(answer),
      (failure: unknown) => alive.current && setError(toolErrorText(failure)),
    ).finally(() => alive.current && setBusy(false));
  };

  return (
    <div class="tv-view">
      <Note>{toolsText("dyNtpNote")}</Note>
      <div class="faint" dir="ltr">{BUILT_IN_SERVERS.join(", ")}</div>
      <div class="tv-form-row">
        <LabelledField label={toolsText("ntpCustom")}>
          <TextField value={extra} onValue={setExtra} placeholder={toolsText("ntpCustomHint")} onEnter={run} />
        </LabelledField>
        <RunButton label={toolsText("ntpRun")} icon="clock" busy={busy} onClick={run} />
      </div>
      {error && <ErrorLine>{error}</ErrorLine>}
      {report && (
        <>
          <ResultCard tone={verdictTone(report.verdict.kind)}>
            <div class="tv-line">
              <Icon name={report.verdict.kind === "ok" ? "checkCircle" : "alert"} class={`toned tone-${verdictTone(report.verdict.kind)}`} />
              <span>{verdictLines(report.verdict).map((line, index) => <div key={index}>{line}</div>)}</span>
            </div>
          </ResultCard>
          {report.results.map((result, index) => <ServerBlock key={index} result={result} />)}
          <Note>{toolsText("dyNtpSignNote")}</Note>
        </>
      )}
    </div>
  );
}

function ServerBlock({ result }: { result: NtpResult }) {
  return (
    <ResultCard>
      <div>
        <div class="tv-bold" dir="ltr">{result.server}</div>
        {result.address && <div class="faint" dir="ltr">{result.address}</div>}
      </div>
      {result.error ? (
        <div class="toned tone-bad">{serverErrorText(result.error, result.refId, result.errorDetail)}</div>
      ) : (
        <>
          <div class="tv-tiles">
            <StatTile label={toolsText("ntpOffset")} value={offsetText(result.offsetMs)} tone={offsetTone(result.offsetMs)} />
            <StatTile label={toolsText("ntpDelay")} value={delayText(result.delayMs)} />
            <StatTile label={toolsText("ntpStratum")} value={result.stratum === null || result.stratum === undefined ? "–" : String(result.stratum)} />
          </div>
          {result.refId && <div class="muted">{toolsText("ntpRef")}: <span dir="ltr">{result.refId}</span></div>}
        </>
      )}
    </ResultCard>
  );
}
