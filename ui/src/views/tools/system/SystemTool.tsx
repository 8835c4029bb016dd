// The System view: processor, memory and graphics load and the busiest processes, polled every
// 1.5 s while its tab is shown, with a guarded button that ends a process.
import { useEffect, useRef, useState } from "preact/hooks";
import { dashboard } from "../../../bridge";
import { formatBytes, formatPercent } from "../../../format/format";
import { useLanguage } from "../../../i18n/LanguageProvider";
import { CONFIRM_MS, usePoll } from "../../../theme/hooks";
import { Icon, type IconName } from "../../../theme/icons";
import type { ToolViewProps } from "../registry";
import { clampPct, loadTone, type ProcessRow, type Snapshot } from "./system-model";

export const SYSTEM_POLL_MS = 1_500;

export function SystemTool({ active }: ToolViewProps) {
  const { table, format } = useLanguage().dashboard;
  const [snapshot, setSnapshot] = useState<Snapshot | null>(null);
  const [processes, setProcesses] = useState<ProcessRow[]>([]);
  const [sortBy, setSortBy] = useState<"cpu" | "memory">("cpu");
  const [armed, setArmed] = useState<number | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout>>();
  useEffect(() => () => clearTimeout(timer.current), []);

  usePoll(() => dashboard.getSystemSnapshot(), SYSTEM_POLL_MS, active, "snapshot", setSnapshot);
  usePoll(() => dashboard.getProcesses(sortBy, 12), SYSTEM_POLL_MS, active, sortBy, setProcesses);

  const end = (pid: number) => {
    clearTimeout(timer.current);
    if (armed !== pid) {
      setArmed(pid);
      timer.current = setTimeout(() => setArmed(null), CONFIRM_MS);
      return;
    }
    setArmed(null);
    dashboard.killProcess(pid).then(
      () => setProcesses((current) => current.filter((row) => row.pid !== pid)),
      () => undefined,
    );
  };

  // Values the machine could not give arrive as null.
  const used = snapshot?.memUsedBytes;
  const total = snapshot?.memTotalBytes;
  const memKnown = isNumber(used) && isNumber(total) && total > 0;
  const memPct = memKnown ? (used * 100) / total : 0;
  const cores = snapshot?.cpuPerCore ?? [];
  return (
    <div class="tool-stack system-tool">
      <div class="system-cards">
        <SystemCard title="CPU" icon="cpu">
          <LoadBar label={table.overall} pct={snapshot?.cpuPct ?? 0} />
          {cores.length > 1 && (
            <div class="system-cores">
              {cores.map((reading, index) => {
                const load = isNumber(reading) ? reading : 0;
                const tone = loadTone(load);
                const title = format(table.core, { index: String(index), load: formatPercent(reading, "whole", "-") });
                return (
                  <span key={index} class="system-core" title={title} aria-label={title} role="img">
                    <span class={`system-core-fill system-fill-${tone === "good" ? "primary" : tone}`} style={{ "--fill": clampPct(load) }} />
                  </span>
                );
              })}
            </div>
          )}
        </SystemCard>
        <SystemCard title={table.memory} icon="memory">
          <LoadBar label={table.ram} pct={memPct}
            detail={memKnown ? `${formatBytes(used)} / ${formatBytes(total)}` : undefined} />
        </SystemCard>
        <SystemCard title="GPU" icon="activity">
          {snapshot?.gpu && isNumber(snapshot.gpu.usagePct) ? (
            <LoadBar label={table.usage} pct={snapshot.gpu.usagePct}
              detail={isNumber(snapshot.gpu.dedicatedMemBytes)
                ? `${formatPercent(snapshot.gpu.usagePct, "whole")}% · ${formatBytes(snapshot.gpu.dedicatedMemBytes)}`
                : undefined} />
          ) : (
            <p class="tool-note">{snapshot ? table.gpuUnavailable : table.loading}</p>
          )}
        </SystemCard>
      </div>
      <div class="system-processes-head">
        <h3 class="tool-section">{table.processes}</h3>
        <div class="system-switch" role="group" aria-label={table.processes}>
          {(["cpu", "memory"] as const).map((key) => (
            <button key={key} type="button" class={sortBy === key ? "tool-chip tool-chip-active" : "tool-chip"}
              aria-pressed={sortBy === key} onClick={() => setSortBy(key)}>
              {key === "cpu" ? table.cpu : table.memory}
            </button>
          ))}
        </div>
      </div>
      <div class="system-table-box">
        <table class="tool-table system-table">
          <thead>
            <tr>
              <th>{table.process}</th>
              <th class="num">{table.pid}</th>
              <th class="num">{table.cpu}</th>
              <th class="num">{table.memory}</th>
              <th class="system-end"><span class="visually-hidden">{table.endTask}</span></th>
            </tr>
          </thead>
          <tbody>
            {processes.length === 0 ? (
              <tr><td colSpan={5} class="faint">{table.loadingProcesses}</td></tr>
            ) : processes.map((row) => (
              <tr key={row.pid}>
                <td><span class="system-name" title={row.name}>{row.name}</span></td>
                <td class="num" dir="ltr">{row.pid}</td>
                <td class="num" dir="ltr">{isNumber(row.cpuPct) ? `${formatPercent(row.cpuPct, "one")}%` : "-"}</td>
                <td class="num" dir="ltr">{formatBytes(row.memBytes)}</td>
                <td class="system-end">
                  {row.canEnd === true && <button type="button" class={armed === row.pid ? "btn tool-action tool-action-bad" : "btn tool-action"}
                    title={armed === row.pid ? table.clickAgain : table.endTask}
                    aria-label={`${armed === row.pid ? table.confirm : table.endTask}: ${row.name} (${row.pid})`}
                    onClick={() => end(row.pid)}>
                    {armed === row.pid ? table.confirm : table.endShort}
                  </button>}
                </td>
              </tr>
            ))}
          </tbody>
        </table>
      </div>
    </div>
  );
}

function isNumber(value: unknown): value is number {
  return typeof value === "number" && Number.isFinite(value);
}

function SystemCard({ title, icon, children }: { title: string; icon: IconName; children: preact.ComponentChildren }) {
  return (
    <section class="tool-card system-card" aria-label={title}>
      <h3 class="system-card-title"><Icon name={icon} size={14} />{title}</h3>
      {children}
    </section>
  );
}

function LoadBar({ label, pct, detail }: { label: string; pct: number; detail?: string }) {
  const tone = loadTone(pct);
  return (
    <div class="system-bar">
      <div class="system-bar-text">
        <span class="muted">{label}</span>
        <span dir="ltr">{detail ?? `${formatPercent(pct, "whole")}%`}</span>
      </div>
      <div class="system-bar-track" role="meter" aria-label={label} aria-valuemin={0} aria-valuemax={100} aria-valuenow={Math.round(clampPct(pct))}>
        <span class={`system-bar-fill system-fill-${tone}`} style={{ "--fill": clampPct(pct) }} />
      </div>
    </div>
  );
}
