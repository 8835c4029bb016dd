// The Ping tool: a four-probe check in basic mode; in expert mode a chosen or open-ended count,
// probe options, eight statistics and a transcript that can be copied.
import { useEffect, useRef, useState } from "preact/hooks";
import { startToolRun, type ToolRunHandleOnPage } from "../../../bridge";
import type { ManualPingProbe } from "../../../bridge/types";
import { useLanguage } from "../../../i18n/LanguageProvider";
import { useExpertMode } from "../../../theme/hooks";
import { Icon } from "../../../theme/icons";
import {
  CopyButton, ErrorLine, LabelledField, Note, NumberField, OptionChip, ResultLines, RunOrStop, StatTile, TextField,
  ToolSparkline,
} from "../shared/controls";
import { cleanHost } from "../shared/text";
import {
  advancedSet, lossText, lossTone, pingOptions, PingStatsTracker, sparkCapacity, tileNumber, transcript,
  TRANSCRIPT_LINES, type TranscriptRun,
} from "./ping-model";

const COUNTS = [5, 10, 20, 0] as const;

interface Run {
  // Probes live outside the component's state: appending must not copy the list.
  probes: ManualPingProbe[];
  stats: PingStatsTracker;
  host: string;
  size: number | null;
  count: number;
}

const newRun = (host = "", size: number | null = null, count = 0): Run => ({ probes: [], stats: new PingStatsTracker(), host, size, count });

export function PingTool() {
  const { table, format } = useLanguage().dashboard;
  const [expert] = useExpertMode();
  const [host, setHost] = useState("1.1.1.1");
  const [count, setCount] = useState<number>(5);
  const [advancedOpen, setAdvancedOpen] = useState(false);
  const [size, setSize] = useState("");
  const [ttl, setTtl] = useState("");
  const [timeout, setTimeoutText] = useState("");
  const [dontFragment, setDontFragment] = useState(false);
  const [running, setRunning] = useState(false);
  const [finished, setFinished] = useState(false);
  const [cancelled, setCancelled] = useState(false);
  const [resolvedIp, setResolvedIp] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [, setProbeCount] = useState(0);
  const run = useRef<Run>(newRun());
  const handle = useRef<ToolRunHandleOnPage | null>(null);

  useEffect(() => () => handle.current?.stop(), []);

  const texts = { size, ttl, timeout, dontFragment };
  const cleaned = cleanHost(host);

  const start = () => {
    if (running || cleaned === "") return;
    const runCount = expert ? count : 4;
    const options = expert ? pingOptions(texts) : null;
    const current = newRun(cleaned, options?.size ?? null, runCount);
    run.current = current;
    setProbeCount(0);
    setError(null);
    setResolvedIp(null);
    setFinished(false);
    setCancelled(false);
    setRunning(true);
    handle.current = startToolRun("ping", { host: cleaned, count: runCount, intervalMs: 1000, options }, {
      onStarted: (ip) => {
        if (run.current === current) setResolvedIp(ip);
      },
      onProgress: (probe) => {
        if (run.current !== current) return;
        current.probes.push(probe);
        current.stats.add(probe);
        setProbeCount(current.probes.length);
      },
      onError: (text) => {
        if (run.current === current) setError(text);
      },
      onFinished: (result) => {
        if (run.current !== current) return;
        setRunning(false);
        setFinished(true);
        setCancelled(result.cancelled);
      },
    });
  };

  const { probes } = run.current;
  const stats = run.current.stats.stats();
  const transcriptRun: TranscriptRun = { host: run.current.host, resolvedIp, size: run.current.size, finished, cancelled };
  const capacity = expert ? sparkCapacity(run.current.count) : sparkCapacity(4);
  const spark = probes.slice(Math.max(0, probes.length - capacity)).map((probe) => probe.latencyMs);
  const hasResults = probes.length > 0 || resolvedIp !== null;
  const lossTile = <StatTile label={table.loss} value={lossText(stats.lossPct)} unit="%" tone={lossTone(stats.lossPct)} />;

  return (
    <div class="tool-stack ping-tool">
      <div class="tool-row">
        <TextField value={host} onValue={setHost} onEnter={start} placeholder={table.hostOrIp} aria-label={table.hostOrIp} disabled={running} />
        <RunOrStop running={running} onRun={start} onStop={() => handle.current?.stop()} disabled={cleaned === ""} />
      </div>
      {expert && (
        <>
          <div class="tool-row">
            {COUNTS.map((value) => (
              <OptionChip key={value} active={count === value} onClick={() => setCount(value)} disabled={running}>
                <bdi>{value === 0 ? "∞" : format(table.pings5, { count: value })}</bdi>
              </OptionChip>
            ))}
          </div>
          <button type="button" class={advancedSet(texts) ? "tool-toggle tool-toggle-set" : "tool-toggle"}
            aria-expanded={advancedOpen} onClick={() => setAdvancedOpen(!advancedOpen)}>
            <Icon name="sliders" size={13} />
            <span>{table.pingAdvanced}</span>
            <Icon name="chevronDown" size={13} class={advancedOpen ? "tool-chevron-open" : ""} />
          </button>
          {advancedOpen && (
            <div class="tool-stack ping-advanced">
              <div class="tool-row tool-row-top">
                <LabelledField label={table.pingSize}>
                  <NumberField value={size} onValue={setSize} min={0} max={65507} placeholder="56" disabled={running} />
                </LabelledField>
                <LabelledField label={table.pingTtl}>
                  <NumberField value={ttl} onValue={setTtl} min={1} max={255} disabled={running} />
                </LabelledField>
                <LabelledField label={table.pingTimeout}>
                  <NumberField value={timeout} onValue={setTimeoutText} min={100} max={60000} placeholder="2000" disabled={running} />
                </LabelledField>
              </div>
              <label class="tool-check">
                <input type="checkbox" checked={dontFragment} disabled={running}
                  onChange={(event) => setDontFragment((event.target as HTMLInputElement).checked)} />
                <span>{table.pingDontFragment}</span>
              </label>
              <Note>{table.pingDontFragmentHint}</Note>
            </div>
          )}
        </>
      )}
      {hasResults && (
        <>
          {expert ? (
            <div class="tool-stats tool-stats-many" role="group" aria-label={table.toolPing}>
              <StatTile label={table.sent} value={String(stats.sent)} />
              <StatTile label={table.pingReceived} value={String(stats.received)} />
              {lossTile}
              <StatTile label={table.minLabel} value={tileNumber(stats.min)} unit="ms" />
              <StatTile label={table.avgLower} value={tileNumber(stats.avg)} unit="ms" />
              <StatTile label={table.maxLabel} value={tileNumber(stats.max)} unit="ms" />
              <StatTile label={table.pingMdev} value={tileNumber(stats.mdev)} unit="ms" />
              <StatTile label={table.pingJitter} value={tileNumber(stats.jitter)} unit="ms" />
            </div>
          ) : (
            <div class="tool-stats" role="group" aria-label={table.toolPing}>
              <StatTile label={table.pingLast} value={tileNumber(stats.last)} unit="ms" />
              <StatTile label={table.avgLower} value={tileNumber(stats.avg)} unit="ms" />
              {lossTile}
            </div>
          )}
          <ToolSparkline samples={spark} capacity={capacity} height={56} colour="var(--color-primary-soft)" />
          {expert && (
            <>
              {stats.anyTcp && <Note>{table.pingTcpNote}</Note>}
              <div class="tool-row ping-host-line">
                <span class="ping-host" dir="ltr">{run.current.host}{resolvedIp ? ` → ${resolvedIp}` : ""}</span>
                {probes.length > 0 && (
                  <CopyButton label={table.pingCopy}
                    text={() => transcript(run.current.probes, run.current.stats.stats(), transcriptRun).map((line) => line.text).join("\n")} />
                )}
              </div>
              <ResultLines lines={transcript(probes, stats, transcriptRun, TRANSCRIPT_LINES)} maxHeight="18rem" label={table.toolPing} />
            </>
          )}
        </>
      )}
      {error && <ErrorLine>{error}</ErrorLine>}
    </div>
  );
}
