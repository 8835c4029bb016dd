// The long-run test: the native side records samples for minutes or hours; this view starts and
// stops tests, pulls their samples, computes and stores their summaries, draws them and exports
// them for a provider.
import { useEffect, useRef, useState } from "preact/hooks";
import { build, dashboard, expert } from "../../../bridge";
import type { LongrunSession, LongrunSummary } from "../../../bridge/types";
import { toolErrorText } from "../../../bridge/errors";
import { fileStamp, formatTimestamp } from "../../../format/format";
import { toolsText } from "../../../i18n/tools-texts";
import { Icon } from "../../../theme/icons";
import { saveTextFile } from "../../../theme/save-text-file";
import { CONFIRM_MS } from "../../../theme/hooks";
import { ActionButton, ErrorLine, LabelledField, Note, OptionChip, ResultCard, RunButton, SectionHeading, StopButton, TextField } from "../shared/controls";
import { cleanHost } from "../shared/text";
import { LongrunChart } from "./LongrunChart";
import {
  buildSummary, longrunCsv, longrunReport, lrDuration, lrLoss, lrNumber, seriesName, seriesStats, SERIES_COLOURS,
  type Series, type Target,
} from "./longrun-model";

export const PAGE_ROWS = 20_000;
const INTERVALS = [1_000, 5_000, 30_000];
const DURATIONS = [900, 3_600, 28_800, 0];

type Session = LongrunSession;

interface Shown {
  id: number;
  start: number;
  end: number | null;
  intervalMs: number;
  durationS: number;
  targets: Target[];
  meta: Record<string, unknown>;
  summary: Partial<LongrunSummary> | null;
  running: boolean;
  series: Series[];
  lastId: number;
  pulling: Promise<void>;
}

function shownFrom(id: number, start: number, end: number | null, intervalMs: number, durationS: number, targets: Target[],
  meta: Record<string, unknown>, summary: Partial<LongrunSummary> | null, running: boolean): Shown {
  return {
    id, start, end, intervalMs, durationS, targets, meta, summary, running, lastId: 0, pulling: Promise.resolve(),
    series: targets.map((target) => ({ key: target.key, name: seriesName(target), times: [], latencies: [] })),
  };
}

function latestSample(shown: Shown): number {
  let latest = shown.start;
  for (const series of shown.series) if (series.times.length) latest = Math.max(latest, series.times[series.times.length - 1]);
  return latest;
}

function shownEnd(shown: Shown): number {
  if (shown.end !== null) return shown.end;
  return shown.running ? Date.now() : latestSample(shown);
}

export function LongrunTool() {
  const [routerKnown, setRouterKnown] = useState(true);
  const [useInternet, setUseInternet] = useState(true);
  const [useRouter, setUseRouter] = useState(true);
  const [customHost, setCustomHost] = useState("");
  const [intervalMs, setIntervalMs] = useState(5_000);
  const [durationS, setDurationS] = useState(3_600);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [exportError, setExportError] = useState(false);
  const [sessions, setSessions] = useState<Session[]>([]);
  const [armed, setArmed] = useState<number | null>(null);
  const [, redraw] = useState(0);
  const shown = useRef<Shown | null>(null);
  const alive = useRef(true);
  const armTimer = useRef<ReturnType<typeof setTimeout>>();
  const networkType = useRef("");
  const draw = () => {
    if (alive.current) redraw((n) => n + 1);
  };

  // Samples are appended in place: one pull at a time per test, each after the last id pulled.
  const pull = (test: Shown): Promise<void> => {
    test.pulling = test.pulling.then(async () => {
      for (;;) {
        const rows = await expert.longrunSamples(test.id, test.lastId, PAGE_ROWS);
        for (const [id, t, key, latency] of rows) {
          test.lastId = id;
          const series = test.series.find((item) => item.key === key);
          if (!series) continue;
          series.times.push(t);
          series.latencies.push(latency);
        }
        if (rows.length < PAGE_ROWS) break;
      }
    }).catch(() => undefined);
    return test.pulling;
  };

  const storeSummary = (test: Shown) => {
    const summary = buildSummary(test.series, test.targets, test.intervalMs);
    test.summary = summary;
    return expert.longrunSetSummary(test.id, summary).catch(() => undefined);
  };

  const finish = async (test: Shown) => {
    test.running = false;
    await pull(test);
    if (test.end === null) test.end = latestSample(test);
    await storeSummary(test);
    draw();
  };

  const loadSessions = () =>
    expert.longrunSessions().then(
      (list) => {
        if (alive.current) setSessions(list);
      },
      () => {
        if (alive.current) setSessions([]);
      },
    );

  const refresh = async () => {
    try {
      const [running, list] = await Promise.all([expert.longrunRunning(), expert.longrunSessions()]);
      if (!alive.current) return;
      let entries = list;
      setSessions(entries);
      const current = shown.current;
      if (current?.running && running !== current.id) {
        await finish(current);
        if (!alive.current) return;
        const again = await expert.longrunSessions();
        entries = again;
        if (alive.current) setSessions(entries);
      }
      if (running !== null && shown.current?.id !== running) {
        const entry = entries.find((session) => session.id === running);
        if (entry) {
          const test = shownFrom(entry.id, entry.startedAtMs, entry.endedAtMs, entry.intervalMs, entry.durationS, entry.targets,
            entry.meta ?? {}, entry.summary, true);
          shown.current = test;
          draw();
          await pull(test);
          draw();
        }
      }
    } catch {
      // The view keeps what it has.
    }
  };

  useEffect(() => {
    dashboard.getNetworkInfo().then(
      (info) => {
        if (!alive.current) return;
        const gateway = info.gatewayIp;
        setRouterKnown(typeof gateway === "string" && gateway !== "" && gateway !== "0.0.0.0");
        networkType.current = info.interfaceType ?? "";
      },
      () => undefined,
    );
    void refresh();
    return () => {
      alive.current = false;
      clearTimeout(armTimer.current);
    };
  }, []);

  // While the shown test records: pull, redraw and refresh once per interval (at most once a second).
  const test = shown.current;
  const runningId = test?.running ? test.id : null;
  useEffect(() => {
    if (runningId === null || !shown.current) return;
    const current = shown.current;
    const timer = setInterval(() => {
      void pull(current).then(() => {
        draw();
        return refresh();
      });
    }, Math.max(1_000, current.intervalMs));
    return () => clearInterval(timer);
  }, [runningId]);

  const meta = async (): Promise<Record<string, string>> => {
    const result: Record<string, string> = { appVersion: build().version };
    if (networkType.current) result.networkType = networkType.current;
    try {
      const geo = await dashboard.getNetworkGeo();
      if (geo.ip) result.publicIp = geo.ip;
      if (geo.isp) result.isp = geo.isp;
      if (geo.country) result.country = geo.country;
      if (geo.ip) {
        try {
          const offline = await expert.toolRdapOffline(geo.ip);
          const record = offline?.offline as { asn?: unknown; name?: unknown } | null | undefined;
          if (record && record.asn !== undefined && record.asn !== null) result.asn = `AS${String(record.asn)} ${String(record.name ?? "")}`.trim();
        } catch {
          // Left out.
        }
      }
    } catch {
      // Left out.
    }
    return result;
  };

  const start = async () => {
    setError(null);
    const targets: Target[] = [];
    if (useInternet) targets.push({ key: "internet", label: toolsText("internet") });
    if (useRouter && routerKnown) targets.push({ key: "router", label: toolsText("router") });
    const host = cleanHost(customHost);
    if (host) targets.push({ key: "host", label: host, host });
    if (targets.length === 0) {
      setError(toolsText("lrNeedTarget"));
      return;
    }
    setBusy(true);
    const sentMeta = await meta();
    try {
      const answer = await expert.longrunStart({ targets, interval_ms: intervalMs, duration_s: durationS, meta: sentMeta });
      if (!alive.current) return;
      const accepted = answer.targets ?? targets;
      shown.current = shownFrom(answer.session_id, Date.now(), null, Math.min(60_000, Math.max(1_000, intervalMs)), durationS,
        accepted, sentMeta, null, true);
      draw();
      void refresh();
    } catch (failure) {
      if (!alive.current) return;
      const code = (failure as { code?: unknown; host?: unknown } | null)?.code;
      const failedHost = (failure as { host?: unknown } | null)?.host;
      setError(code === "cannot_resolve" && typeof failedHost === "string"
        ? toolsText("lrCannotResolve", { host: failedHost })
        : toolsText("lrStartFailed", { error: toolErrorText(failure) }));
    } finally {
      if (alive.current) setBusy(false);
    }
  };

  const stop = async () => {
    await expert.longrunStop().catch(() => undefined);
    const current = shown.current;
    if (current?.running) await finish(current);
    draw();
    await loadSessions();
  };

  const openPast = async (session: Session) => {
    const past = shownFrom(session.id, session.startedAtMs, session.endedAtMs, session.intervalMs, session.durationS, session.targets,
      session.meta ?? {}, session.summary, session.running);
    shown.current = past;
    draw();
    await pull(past);
    if (!past.running && !past.summary && past.series.some((series) => series.times.length > 0)) await storeSummary(past);
    draw();
  };

  const remove = (session: Session) => {
    clearTimeout(armTimer.current);
    if (armed !== session.id) {
      setArmed(session.id);
      armTimer.current = setTimeout(() => setArmed(null), CONFIRM_MS);
      return;
    }
    setArmed(null);
    void expert.longrunDelete(session.id).catch(() => undefined).then(() => {
      if (shown.current?.id === session.id) {
        shown.current = null;
        draw();
      }
      return loadSessions();
    });
  };

  const exportFile = async (kind: "csv" | "report") => {
    const current = shown.current;
    if (!current) return;
    setExportError(false);
    const stamp = fileStamp(current.start);
    try {
      if (kind === "csv") await saveTextFile(`vessa-longrun-${stamp}.csv`, "csv", longrunCsv(current.series, current.targets));
      else {
        await saveTextFile(`vessa-report-${stamp}.txt`, "txt", longrunReport({
          start: current.start, end: shownEnd(current), intervalMs: current.intervalMs, meta: current.meta, series: current.series,
        }));
      }
    } catch {
      if (alive.current) setExportError(true);
    }
  };

  const past = sessions.filter((session) => session.id !== test?.id);
  return (
    <div class="tool-stack longrun-tool">
      {test ? (
        <ShownTest test={test} onStop={stop} onClose={() => {
          shown.current = null;
          draw();
        }} onExport={exportFile} exportError={exportError} />
      ) : (
        <>
          <SectionHeading>{toolsText("lrTargets")}</SectionHeading>
          <div class="tool-row">
            <OptionChip active={useInternet} onClick={() => setUseInternet(!useInternet)}>{toolsText("internet")}</OptionChip>
            <OptionChip active={useRouter && routerKnown} disabled={!routerKnown} onClick={() => setUseRouter(!useRouter)}>{toolsText("router")}</OptionChip>
          </div>
          {!routerKnown && <Note>{toolsText("lrNotMeasured")}</Note>}
          <LabelledField label={toolsText("lrCustomHost")}>
            <TextField value={customHost} onValue={setCustomHost} placeholder={toolsText("lrCustomHintText")} />
          </LabelledField>
          <SectionHeading>{toolsText("lrInterval")}</SectionHeading>
          <div class="tool-row">
            {INTERVALS.map((value) => (
              <OptionChip key={value} active={intervalMs === value} onClick={() => setIntervalMs(value)}>
                {toolsText("lrSec", { n: String(value / 1000) })}
              </OptionChip>
            ))}
          </div>
          <SectionHeading>{toolsText("lrDuration")}</SectionHeading>
          <div class="tool-row">
            {DURATIONS.map((value) => (
              <OptionChip key={value} active={durationS === value} onClick={() => setDurationS(value)}>
                {value === 0 ? toolsText("lrUntilStopped") : value < 3_600 ? toolsText("lrMin", { n: String(value / 60) }) : toolsText("lrHour", { n: String(value / 3_600) })}
              </OptionChip>
            ))}
          </div>
          <Note>{toolsText("dxLrDesktopNote")}</Note>
          <div>
            <RunButton onClick={() => void start()} busy={busy} label={toolsText("lrStart")} />
          </div>
          {error && <ErrorLine>{error}</ErrorLine>}
        </>
      )}
      <div class="tool-stack longrun-past">
        <SectionHeading>{toolsText("lrPast")}</SectionHeading>
        {past.length === 0 ? <p class="tool-note">{toolsText("lrPastNone")}</p> : (
          <ul class="history-list">
            {past.map((session) => (
              <li key={session.id} class="longrun-past-row">
                <button type="button" class="history-row" onClick={() => void openPast(session)}>
                  <span class="history-first" dir="ltr">
                    {formatTimestamp(session.startedAtMs).slice(0, 16)} · {lrDuration((session.endedAtMs ?? session.startedAtMs) - session.startedAtMs)}
                  </span>
                  <span class="history-second faint longrun-past-sub">{pastLine(session)}</span>
                </button>
                <ActionButton icon="trash" bad={armed === session.id} onClick={() => remove(session)} label={toolsText("lrDelete")}>
                  {armed === session.id ? toolsText("lrDelete") : null}
                </ActionButton>
              </li>
            ))}
          </ul>
        )}
      </div>
    </div>
  );
}

function pastLine(session: Session): string {
  const names = (session.targets ?? []).map(seriesName).join(", ");
  const summary = session.summary;
  if (summary) return toolsText("lrPastSub", { targets: names, loss: lrLoss(summary.worstLossPct || 0), outages: String(summary.outages || 0) });
  return `${names}  ·  ${toolsText("lrInterrupted")}`;
}

function ShownTest({ test, onStop, onClose, onExport, exportError }: {
  test: Shown;
  onStop: () => void;
  onClose: () => void;
  onExport: (kind: "csv" | "report") => void;
  exportError: boolean;
}) {
  const end = Math.max(test.start, shownEnd(test));
  const elapsed = end - test.start;
  const finished = test.summary || (test.end !== null && test.durationS > 0 && elapsed >= test.durationS * 1000 - 3_000);
  const stats = test.series.map((series) => seriesStats(series, test.intervalMs));
  const outages = stats.flatMap((item) => item.outages).sort((a, b) => b.start - a.start);
  const nameOf = (key: string) => test.series.find((series) => series.key === key)?.name ?? key;
  return (
    <div class="tool-stack">
      <div class="tool-row longrun-status">
        <span class={`longrun-pill ${test.running ? "toned tone-good tone-box" : ""}`}>
          {test.running ? toolsText("lrRecording") : finished ? toolsText("lrFinished") : toolsText("lrInterrupted")}
        </span>
        <span class="muted longrun-elapsed">
          {test.durationS > 0
            ? toolsText("lrElapsedOf", { elapsed: lrDuration(elapsed), total: lrDuration(test.durationS * 1000) })
            : toolsText("lrElapsed", { elapsed: lrDuration(elapsed) })}
        </span>
        <span class="longrun-status-action">
          {test.running ? <StopButton onClick={onStop} /> : (
            <button type="button" class="btn btn-ghost btn-icon" aria-label={toolsText("lrPast")} title={toolsText("lrPast")} onClick={onClose}>
              <Icon name="close" />
            </button>
          )}
        </span>
      </div>
      <div class="tool-row longrun-legend">
        {test.series.map((series, index) => (
          <span key={series.key} class="longrun-legend-item">
            <span class="longrun-dot" style={{ background: SERIES_COLOURS[index % SERIES_COLOURS.length] }} />
            {series.name}
          </span>
        ))}
      </div>
      <LongrunChart series={test.series} start={test.start} end={Math.max(end, test.start + 1_000)} />
      <div class="longrun-cards">
        {test.series.map((series, index) => {
          const item = stats[index];
          return (
            <ResultCard key={series.key}>
              <div class="longrun-card-title">
                <span class="longrun-dot" style={{ background: SERIES_COLOURS[index % SERIES_COLOURS.length] }} />
                {series.name}
              </div>
              {item.sent === 0 ? <p class="tool-note">{toolsText("lrNotMeasured")}</p> : (
                <div class="longrun-values">
                  <LrValue label={toolsText("lrLoss")} value={`${lrLoss(item.lossPct)} %`} tone={item.lossPct < 1 ? "good" : item.lossPct < 3 ? "warn" : "bad"} />
                  <LrValue label={toolsText("lrAvg")} value={`${lrNumber(item.avgMs)} ms`} />
                  <LrValue label="p95" value={`${lrNumber(item.p95Ms)} ms`} />
                  <LrValue label={toolsText("lrMax")} value={`${lrNumber(item.maxMs)} ms`} />
                  <LrValue label={toolsText("lrJitter")} value={`${lrNumber(item.jitterMs)} ms`} />
                  <LrValue label={toolsText("lrLongest")} value={item.outages.length ? lrDuration(item.longestOutageMs) : "-"}
                    tone={item.outages.length ? "bad" : null} />
                </div>
              )}
            </ResultCard>
          );
        })}
      </div>
      <ResultCard>
        <div class="tool-stack tool-stack-tight">
          <SectionHeading>{toolsText("lrOutages")}</SectionHeading>
          {outages.length === 0 ? <p class="tool-note">{toolsText("lrNoOutages")}</p> : (
            <ul class="longrun-outages">
              {outages.slice(0, 50).map((outage) => (
                <li key={`${outage.key}-${outage.start}`} class="toned tone-bad">
                  <Icon name="alert" size={13} />
                  <span>
                    {toolsText("lrOutageRow", { target: nameOf(outage.key), start: formatTimestamp(outage.start), duration: lrDuration(outage.end - outage.start) })}
                    {outage.ongoing ? ` (${toolsText("lrStillDown")})` : ""}
                  </span>
                </li>
              ))}
              {outages.length > 50 && <li class="faint">+{outages.length - 50}</li>}
            </ul>
          )}
        </div>
      </ResultCard>
      <ResultCard>
        <div class="tool-stack tool-stack-tight">
          <SectionHeading>{toolsText("lrExport")}</SectionHeading>
          <div class="tool-row">
            <ActionButton icon="list" onClick={() => onExport("csv")}>{toolsText("lrShareCsv")}</ActionButton>
            <ActionButton icon="download" onClick={() => onExport("report")}>{toolsText("lrShareReport")}</ActionButton>
          </div>
          {exportError && <ErrorLine>{toolsText("lrExportFailed")}</ErrorLine>}
        </div>
      </ResultCard>
    </div>
  );
}

function LrValue({ label, value, tone }: { label: string; value: string; tone?: "good" | "warn" | "bad" | null }) {
  return (
    <div class="longrun-value">
      <span class="tool-stat-label">{label}</span>
      <span class={tone ? `toned tone-${tone}` : undefined} dir="ltr">{value}</span>
    </div>
  );
}
