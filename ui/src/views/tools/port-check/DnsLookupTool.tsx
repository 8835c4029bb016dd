// DNS Lookup: the records of a name as the system's resolver configuration answers them.
import { useState } from "preact/hooks";
import { dashboard, errorText, type DnsLookupResult } from "../../../bridge";
import { useLanguage } from "../../../i18n/LanguageProvider";
import "../tool-views.css";
import { ErrorLine, RunButton, TextField } from "../shared/controls";

export const DEFAULT_LOOKUP_HOST = "one.one.one.one";

export function DnsLookupTool() {
  const { table } = useLanguage().dashboard;
  const [host, setHost] = useState(DEFAULT_LOOKUP_HOST);
  const [busy, setBusy] = useState(false);
  const [result, setResult] = useState<DnsLookupResult | null>(null);
  const [error, setError] = useState<string | null>(null);

  const run = () => {
    setBusy(true);
    setError(null);
    setResult(null);
    dashboard.toolsDnsLookup(host).then(
      (answer) => setResult(answer),
      (failure: unknown) => setError(errorText(failure)),
    ).finally(() => setBusy(false));
  };

  return (
    <div class="tv-view">
      <div class="tv-form-row">
        <TextField value={host} onValue={setHost} placeholder={table.hostname} aria-label={table.hostname} class="tv-grow" />
        <RunButton busy={busy} disabled={host.trim() === ""} onClick={run} />
      </div>
      {error && <ErrorLine>{error}</ErrorLine>}
      {result && (
        <div class="dl-table-box" dir="ltr">
          <table class="tv-table">
            <thead>
              <tr>
                <th scope="col">{table.colType}</th>
                <th scope="col">{table.colValue}</th>
                <th scope="col" class="tv-num">{table.colTtl}</th>
              </tr>
            </thead>
            <tbody>
              {result.records.map((record, index) => (
                <tr key={index}>
                  <td class="dl-type">{record.recordType}</td>
                  <td class="tv-select">{record.value}</td>
                  <td class="tv-num">{record.ttlSecs}s</td>
                </tr>
              ))}
            </tbody>
          </table>
        </div>
      )}
    </div>
  );
}
