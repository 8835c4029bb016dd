// Whois / RDAP: who holds a domain, an address or an AS number; the offline table answers first.
import { useState } from "preact/hooks";
import { expert, toolErrorText } from "../../../bridge";
import { useLanguage } from "../../../i18n/LanguageProvider";
import { toolsText } from "../../../i18n/tools-texts";
import { CopyButton, ErrorLine, LabelledField, Note, ResultCard, RunButton, TextField, ValueRow } from "../shared/controls";
import { useAlive } from "../use-alive";
import { copiedText, offlineRows, reportRows, whoisErrorText, type NetInfo, type RdapReport, type Row } from "./whois";
import "../tool-views.css";

export function WhoisTool() {
  useLanguage();
  const [input, setInput] = useState("");
  const [busy, setBusy] = useState(false);
  const [offline, setOffline] = useState<NetInfo | null>(null);
  const [report, setReport] = useState<RdapReport | null>(null);
  const [badInput, setBadInput] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const alive = useAlive();

  const lookUp = async () => {
    const text = input.trim();
    if (text === "" || busy) return;
    setError(null);
    setReport(null);
    setBadInput(false);
    setOffline(null);
    setBusy(true);
    try {
      const local = await expert.toolRdapOffline(text);
      if (!alive.current) return;
      if (local === null) {
        setBadInput(true);
        return;
      }
      setOffline(local.offline);
      const answer = await expert.toolRdapLookup(text);
      if (alive.current) setReport(answer);
    } catch (failure) {
      if (alive.current) setError(toolErrorText(failure));
    } finally {
      if (alive.current) setBusy(false);
    }
  };

  const offlineShown = offline && typeof offline.asn === "number" ? offlineRows(offline) : [];
  const rows: Row[] = report && !report.error ? reportRows(report) : [];
  return (
    <div class="tv-view">
      <Note>{toolsText("dyWhoisNote")}</Note>
      <div class="tv-form-row">
        <LabelledField label={toolsText("whoisField")}>
          <TextField value={input} onValue={setInput} placeholder={toolsText("whoisHint")} onEnter={() => void lookUp()} />
        </LabelledField>
        <RunButton label={toolsText("whoisRun")} icon="globe" busy={busy} disabled={input.trim() === ""} onClick={() => void lookUp()} />
      </div>
      {error && <ErrorLine>{error}</ErrorLine>}
      {badInput && <ResultCard tone="bad">{toolsText("whoisErrBad")}</ResultCard>}
      {offlineShown.length > 0 && (
        <ResultCard>
          <span class="faint">{toolsText("dyWhoisOffline")}</span>
          {offlineShown.map((row) => <ValueRow key={row.label} label={row.label} value={row.value} />)}
        </ResultCard>
      )}
      {report?.error && <ResultCard tone="bad">{whoisErrorText(report.error, report.httpStatus)}</ResultCard>}
      {rows.length > 0 && (
        <ResultCard>
          {rows.map((row, index) => <ValueRow key={index} label={row.label} value={row.value} numeric={row.asWritten} />)}
          <div><CopyButton text={() => copiedText(rows)} /></div>
        </ResultCard>
      )}
    </div>
  );
}
