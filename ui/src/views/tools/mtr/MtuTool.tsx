// The path MTU finder: the largest packet that passes to a host without being split.
import { useState } from "preact/hooks";
import { startMtuStream, type MtuMessage } from "../../../bridge";
import { useLanguage } from "../../../i18n/LanguageProvider";
import { toolsText } from "../../../i18n/tools-texts";
import { ErrorLine, Note, ResultCard, ResultLines, RunOrStop, TextField, ValueRow, type ResultLine } from "../shared/controls";
import { cleanHost } from "../shared/text";
import { useToolStream } from "../shared/use-tool-stream";
import { mtuErrorText, mtuProbeLine, mtuVerdictText, mtuVerdictTone, type MtuReport } from "./mtr-model";

export function MtuTool() {
  const { table } = useLanguage().dashboard;
  const [host, setHost] = useState("1.1.1.1");
  const [running, setRunning] = useState(false);
  const [probes, setProbes] = useState<ResultLine[]>([]);
  const [report, setReport] = useState<MtuReport | null>(null);
  const [error, setError] = useState<string | null>(null);

  const stream = useToolStream((message: MtuMessage) => {
    switch (message.event) {
      case "probe":
        setProbes((current) => [...current, { text: mtuProbeLine(message.size, message.result) }]);
        break;
      case "done":
        setRunning(false);
        setReport(message);
        break;
      case "error":
        setRunning(false);
        setError(mtuErrorText(message.code));
        break;
    }
  });

  const start = () => {
    const cleaned = cleanHost(host);
    if (cleaned === "" || running) return;
    stream.start((onMessage) => startMtuStream(cleaned, onMessage), () => {
      setRunning(true);
      setError(null);
      setReport(null);
      setProbes([]);
    });
  };

  return (
    <div class="tool-stack mtu-tool">
      <Note>{toolsText("mtuNote")}</Note>
      <div class="tool-row">
        <TextField value={host} onValue={setHost} onEnter={start} placeholder={toolsText("hostHint")}
          aria-label={toolsText("hostField")} disabled={running} />
        <RunOrStop running={running} onRun={start} onStop={stream.stop} disabled={host.trim() === ""} label={toolsText("mtuRun")} />
      </div>
      {error && <ErrorLine>{error}</ErrorLine>}
      {report && (
        <ResultCard>
          {report.error ? (
            <p class="tool-error toned tone-bad">{mtuErrorText(report.error)}</p>
          ) : report.pathMtu !== null && report.pathMtu !== undefined ? (
            <div class="tool-stack tool-stack-tight">
              <ValueRow label={toolsText("mtuPath")} value={toolsText("mtuBytes", { mtu: String(report.pathMtu) })}
                tone={mtuVerdictTone(report.verdict)} />
              <ValueRow label={toolsText("mtuProbes")} value={report.probes} />
              <p class="tool-para">{mtuVerdictText(report.verdict)}</p>
              {!report.exact && <p class="tool-para toned tone-warn">{toolsText("mtuNotExact")}</p>}
            </div>
          ) : null}
        </ResultCard>
      )}
      <ResultLines lines={probes} label={table.run} />
    </div>
  );
}
