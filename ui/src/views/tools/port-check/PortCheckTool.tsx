// Port Check: whether a host accepts TCP connections on a few ports.
import { useState } from "preact/hooks";
import { dashboard, errorText, type PortCheckResult } from "../../../bridge";
import { useLanguage } from "../../../i18n/LanguageProvider";
import "../tool-views.css";
import { ErrorLine, OptionChip, RunButton, TextField } from "../shared/controls";
import { DEFAULT_PORTS, QUICK_PORTS, portsToCheck, readPorts, togglePort } from "./port-check";
import { formatCompactMs } from "../../../format/format";

export function PortCheckTool() {
  const { table } = useLanguage().dashboard;
  const [host, setHost] = useState("");
  const [ports, setPorts] = useState(DEFAULT_PORTS);
  const [busy, setBusy] = useState(false);
  const [results, setResults] = useState<PortCheckResult[] | null>(null);
  const [error, setError] = useState<string | null>(null);

  const listed = readPorts(ports);
  const run = () => {
    const checked = portsToCheck(ports);
    if (host.trim() === "" || checked.length === 0) {
      setError(table.errHostPort);
      return;
    }
    setBusy(true);
    setError(null);
    setResults(null);
    dashboard.toolsPortCheck(host, checked).then(
      (answer) => setResults(answer),
      (failure: unknown) => setError(errorText(failure)),
    ).finally(() => setBusy(false));
  };

  return (
    <div class="tv-view">
      <div class="tv-form-row">
        <TextField value={host} onValue={setHost} placeholder={table.hostOrIp} aria-label={table.hostOrIp} class="tv-grow" />
        <TextField value={ports} onValue={setPorts} placeholder={table.portsPh} aria-label={table.portsPh} class="tv-grow" />
        <RunButton busy={busy} onClick={run} />
      </div>
      <div class="tv-chips">
        {QUICK_PORTS.map((quick) => (
          <OptionChip key={quick.port} active={listed.includes(quick.port)} onClick={() => setPorts(togglePort(ports, quick.port))}>
            {quick.label} ({quick.port})
          </OptionChip>
        ))}
      </div>
      {error && <ErrorLine>{error}</ErrorLine>}
      {results && (
        <div class="pc-grid">
          {results.map((result, index) => (
            <div key={index} class={result.open ? "pc-tile tone-box tone-good" : "pc-tile"}>
              <span class={result.open ? "tv-bold toned tone-good" : "tv-bold faint"} dir="ltr">{result.port}</span>
              <span>
                {result.open
                  ? typeof result.rttMs === "number" ? `${table.portOpen} · ${formatCompactMs(result.rttMs)}` : table.portOpen
                  : table.portClosed}
              </span>
            </div>
          ))}
        </div>
      )}
    </div>
  );
}
