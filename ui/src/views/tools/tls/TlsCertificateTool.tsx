// The TLS certificate tool: connects to a server and shows the verdict on its certificate, the
// connection's parameters and the chain it presented.
import { useState } from "preact/hooks";
import { expert, toolErrorText } from "../../../bridge";
import { useLanguage } from "../../../i18n/LanguageProvider";
import { toolsText } from "../../../i18n/tools-texts";
import { Icon } from "../../../theme/icons";
import { ErrorLine, LabelledField, Note, ResultCard, RunButton, SectionHeading, TextField, ValueRow } from "../shared/controls";
import { useAlive } from "../use-alive";
import { certRows, connectionRows, tlsErrorText, tlsRequest, verdictText, verdictTone, type InspectReport } from "./tls-certificate";
import "../tool-views.css";

export function TlsCertificateTool() {
  useLanguage();
  const [host, setHost] = useState("");
  const [sni, setSni] = useState("");
  const [busy, setBusy] = useState(false);
  const [report, setReport] = useState<InspectReport | null>(null);
  const [error, setError] = useState<string | null>(null);
  const alive = useAlive();

  const run = () => {
    if (host.trim() === "" || busy) return;
    setBusy(true);
    setError(null);
    expert.toolTlsInspect(tlsRequest(host, sni)).then(
      (answer) => alive.current && setReport(answer),
      (failure: unknown) => alive.current && setError(toolErrorText(failure)),
    ).finally(() => alive.current && setBusy(false));
  };

  return (
    <div class="tv-view">
      <Note>{toolsText("dyTlsNote")}</Note>
      <LabelledField label={toolsText("tlsHostField")}>
        <TextField value={host} onValue={setHost} placeholder={toolsText("tlsHostHint")} onEnter={run} />
      </LabelledField>
      <div class="tv-form-row">
        <LabelledField label={toolsText("tlsSniField")}>
          <TextField value={sni} onValue={setSni} placeholder={toolsText("tlsSniHint")} onEnter={run} />
        </LabelledField>
        <RunButton label={toolsText("tlsRun")} icon="shieldCheck" busy={busy} disabled={host.trim() === ""} onClick={run} />
      </div>
      {error && <ErrorLine>{error}</ErrorLine>}
      {report && <Report report={report} />}
    </div>
  );
}

function Report({ report }: { report: InspectReport }) {
  const chain = report.chain ?? [];
  return (
    <>
      {report.verdict && (
        <ResultCard tone={verdictTone(report.verdict)}>
          <div class="tv-line">
            <Icon name={report.verdict === "valid" ? "checkCircle" : "alert"} class={`toned tone-${verdictTone(report.verdict)}`} />
            <span>{verdictText(report.verdict, report.daysLeft)}</span>
          </div>
        </ResultCard>
      )}
      {report.error && (
        <ResultCard tone="bad">
          <span>{tlsErrorText(report.error)}</span>
          {report.errorDetail && <span class="faint tv-select" dir="ltr">{report.errorDetail}</span>}
        </ResultCard>
      )}
      {report.protocol && (
        <section>
          <SectionHeading>{toolsText("tlsConnection")}</SectionHeading>
          <ResultCard>
            {connectionRows(report).map(([label, value]) => <ValueRow key={label} label={label} value={value} />)}
          </ResultCard>
        </section>
      )}
      {chain.length > 0 && (
        <section>
          <SectionHeading>{toolsText("tlsChain")}</SectionHeading>
          <div class="tv-view">
            {chain.map((cert, index) => (
              <ResultCard key={index}>
                <span class="faint">{toolsText("tlsCertN", { n: index + 1 })}</span>
                {certRows(cert).map(([label, value]) => <ValueRow key={label} label={label} value={value} />)}
                {cert.selfSigned && <span class="toned tone-warn">{toolsText("tlsSelfSigned")}</span>}
              </ResultCard>
            ))}
          </div>
        </section>
      )}
    </>
  );
}
