// Port scan: a stream of findings for one host's TCP ports, by preset or typed list.
import { useEffect, useRef, useState } from "preact/hooks";
import { startPortScan, type PortScanMessage } from "../../../bridge";
import { useLanguage } from "../../../i18n/LanguageProvider";
import { toolsText } from "../../../i18n/tools-texts";
import { Icon } from "../../../theme/icons";
import { ErrorLine, LabelledField, Note, OptionChip, ResultCard, RunButton, StopButton, TextField } from "../shared/controls";
import { cleanHost } from "../shared/text";
import { useToolStream } from "../shared/use-tool-stream";
import {
  PRESETS, findingTexts, offersShowAll, scanErrorText, shownFindings, sortFindings, unencryptedWarning,
  type PortFinding, type ScanSummary,
} from "./port-scan";
import "../tool-views.css";

export const FLUSH_MS = 120;

export function PortScanTool() {
  useLanguage();
  const [host, setHost] = useState("");
  const [preset, setPreset] = useState("web");
  const [custom, setCustom] = useState("443");
  const [running, setRunning] = useState(false);
  const [showAll, setShowAll] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [scanned, setScanned] = useState("");
  const [progress, setProgress] = useState({ done: 0, total: 0 });
  const [pace, setPace] = useState<{ sockets: number; rate: number } | null>(null);
  const [findings, setFindings] = useState<PortFinding[]>([]);
  const [summary, setSummary] = useState<ScanSummary | null>(null);

  const buffer = useRef({ findings: [] as PortFinding[], done: 0, total: 0 });
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);

  const flush = () => {
    if (timer.current !== null) clearTimeout(timer.current);
    timer.current = null;
    setFindings(sortFindings(buffer.current.findings));
    setProgress({ done: buffer.current.done, total: buffer.current.total });
  };
  const scheduleFlush = () => {
    if (timer.current === null) timer.current = setTimeout(flush, FLUSH_MS);
  };

  const stream = useToolStream((message: PortScanMessage) => {
    switch (message.event) {
      case "started":
        buffer.current.total = message.total;
        setPace({ sockets: message.concurrency, rate: message.perSecond });
        flush();
        break;
      case "port":
        buffer.current.findings.push(message);
        scheduleFlush();
        break;
      case "progress":
        buffer.current.done = message.done;
        buffer.current.total = message.total;
        scheduleFlush();
        break;
      case "done":
        flush();
        setRunning(false);
        setSummary({ open: message.open, closed: message.closed, filtered: message.filtered, cancelled: message.cancelled, aborted: message.aborted });
        break;
      case "error":
        flush();
        setRunning(false);
        setError(scanErrorText(String(message.code)));
        break;
    }
  });

  useEffect(() => () => {
    if (timer.current !== null) clearTimeout(timer.current);
  }, []);

  const start = () => {
    const target = cleanHost(host);
    if (target === "") return;
    stream.start((onMessage) => startPortScan(target, preset, custom, onMessage), () => {
      buffer.current = { findings: [], done: 0, total: 0 };
      setScanned(target);
      setRunning(true);
      setError(null);
      setSummary(null);
      setFindings([]);
      setProgress({ done: 0, total: 0 });
      setPace(null);
    });
  };

  const warning = unencryptedWarning(scanned, findings);
  const shown = shownFindings(findings, progress.total, showAll);
  return (
    <div class="tv-view">
      <div class="tv-form-row">
        <LabelledField label={toolsText("hostField")}>
          <TextField value={host} onValue={setHost} placeholder={toolsText("hostHint")} disabled={running} onEnter={() => !running && start()} />
        </LabelledField>
        {running ? (
          <StopButton onClick={() => stream.stop()} />
        ) : (
          <RunButton label={toolsText("psScan")} icon="radar" disabled={cleanHost(host) === ""} onClick={start} />
        )}
      </div>
      <div class="tv-chips" role="group" aria-label={toolsText("portsField")}>
        {PRESETS.map((entry) => (
          <OptionChip key={entry.id} active={preset === entry.id} disabled={running} onClick={() => setPreset(entry.id)}>{toolsText(entry.label)}</OptionChip>
        ))}
      </div>
      {preset === "custom" && (
        <LabelledField label={toolsText("portsField")}>
          <TextField value={custom} onValue={setCustom} placeholder={toolsText("psCustomHint")} disabled={running} onEnter={() => !running && start()} />
        </LabelledField>
      )}
      {running && (
        <>
          <div class="tv-progress" role="progressbar" aria-valuemin={0} aria-valuemax={progress.total} aria-valuenow={progress.done}>
            <div style={{ width: progress.total > 0 ? `${(100 * progress.done) / progress.total}%` : "0%" }} />
          </div>
          {/* Until the scan says how many ports it has, there is no count to give. */}
          <span class="muted">{progress.total > 0 ? toolsText("psProgress", { done: progress.done, total: progress.total }) : toolsText("psStarting")}</span>
        </>
      )}
      <Note>{toolsText("psNote")}</Note>
      {pace && <Note>{toolsText("psRate", { sockets: pace.sockets, rate: pace.rate })}</Note>}
      {error && <ErrorLine>{error}</ErrorLine>}
      {(findings.length > 0 || summary) && (
        <ResultCard>
          {summary && (
            <>
              <div class="tv-bold">{toolsText("psSummary", { ...summary })}</div>
              {summary.cancelled && <div class="toned tone-warn">{toolsText("psStopped")}</div>}
              {summary.aborted && <div class="toned tone-bad">{toolsText("dxPsAborted")}</div>}
              {summary.open === 0 && !summary.cancelled && <div>{toolsText("psNoOpen")}</div>}
            </>
          )}
          {warning && (
            <div class="tv-line toned tone-warn">
              <Icon name="alert" />
              <span>{warning}</span>
            </div>
          )}
          {shown.map((finding) => <FindingRow key={finding.port} finding={finding} />)}
          {offersShowAll(progress.total) && (
            <label class="tv-check">
              <input type="checkbox" checked={showAll} onChange={(event) => setShowAll((event.target as HTMLInputElement).checked)} />
              {toolsText("psShowAll")}
            </label>
          )}
        </ResultCard>
      )}
    </div>
  );
}

function FindingRow({ finding }: { finding: PortFinding }) {
  const texts = findingTexts(finding);
  const open = finding.state === "open";
  const iconClass = open ? "toned tone-good" : finding.state === "filtered" ? "toned tone-warn" : "faint";
  return (
    <div class="ps-row">
      <Icon name={open ? "lockOpen" : "ban"} class={iconClass} />
      <div class="ps-row-main">
        <span class="tv-bold">{texts.title}</span>
        {texts.details.map((line, index) => <span key={index} class="tv-mono tv-select" dir="ltr">{line}</span>)}
        {texts.guess && <span class="faint">{toolsText("psGuess")}</span>}
      </div>
      <span class="ps-state">{texts.state}</span>
    </div>
  );
}
