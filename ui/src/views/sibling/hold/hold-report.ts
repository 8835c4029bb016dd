// What the hold line shows of the native hold test's report: the
// explanation lines, the chart's bars and the exchange log.
import { holdText } from "../../../i18n/hold-texts";
import type { LanguageCode } from "../../../i18n/languages";
import type { HoldCode, HoldReport, HoldResult } from "../../../bridge/sibling-records";

export const CUT_CODES: readonly HoldCode[] = ["cut_after_bytes", "cut_after_time", "idle_killed"];

export type HoldTone = "good" | "warn" | "bad" | "muted";

export function holdTone(code: HoldCode): HoldTone {
  if (code === "hold_ok") return "good";
  if (code === "throttled") return "warn";
  if (CUT_CODES.includes(code)) return "bad";
  return "muted";
}

const ERROR_KEYS: Record<string, string> = {
  no_address: "hold.no_address",
  bad_site: "hold.bad_site",
  cooldown: "hold.cooldown",
};

// The muted line of a report that could not run.
export function holdErrorLine(code: LanguageCode, error: string): string {
  return holdText(code, ERROR_KEYS[error] ?? "hold.failed");
}

// The explanation under an outcome's title, one text per line.
export function explanationLines(code: LanguageCode, result: HoldResult): string[] {
  const kind: HoldCode = result.code ?? "site_failed";
  const values = {
    total_bytes: result.totalBytes,
    cut_ms: result.msBeforeCut,
    cut_bytes: result.bytesBeforeCut,
    idle_s: result.idleS,
    speed_kbps: result.kbps,
    reset_s: typeof result.resetAfterMs === "number" ? Math.round(result.resetAfterMs / 1000) : undefined,
    ok: result.controlsOk,
    total: result.controls,
  };
  const lines = [holdText(code, `hold.${kind}.found`, values)];
  const cut = CUT_CODES.includes(kind);
  if (cut && result.resetLater === true && typeof result.resetAfterMs === "number") {
    lines.push(holdText(code, "hold.reset_later", values));
  }
  if (cut && (result.controls ?? 0) > 0) lines.push(holdText(code, "hold.fresh_ok", values));
  if (kind === "cut_after_bytes" || kind === "cut_after_time") lines.push(holdText(code, "hold.meaning_cut"));
  if (kind === "idle_killed") lines.push(holdText(code, "hold.meaning_idle"));
  return lines;
}

export interface ChartBar {
  x: number;
  width: number;
  height: number;
}

export const CHART_WIDTH = 300;
export const CHART_HEIGHT = 36;

// The bars of the data-over-time strip, or null when the report has nothing to draw.
export function chartBars(report: HoldReport): ChartBar[] | null {
  const held = report.connections?.find((connection) => connection.index === 0);
  const timeline = report.timeline ?? [];
  if (!held || timeline.length === 0) return null;
  const opened = held.openedMs ?? 0;
  const done = (report.exchanges ?? [])
    .filter((exchange) => exchange.conn === 0 && typeof exchange.doneMs === "number")
    .reduce((largest, exchange) => Math.max(largest, exchange.doneMs as number), -Infinity);
  const span = Math.max(done - opened, timeline[timeline.length - 1][0] + 100);
  const scale = CHART_WIDTH / Math.max(span, 1000);
  const largest = Math.max(...timeline.map(([, bytes]) => bytes));
  return timeline.map(([ms, bytes]) => ({
    x: ms * scale,
    width: Math.max(1, 100 * scale),
    height: Math.max(1.5, largest > 0 ? (Math.sqrt(bytes) / Math.sqrt(largest)) * 34 : 0),
  }));
}

const present = (value: unknown) => value !== undefined && value !== null;

// The engineering log: the test, each connection, each exchange.
export function exchangeLog(report: HoldReport): string[] {
  const lines = [`${report.site}${report.path ?? ""}  ${report.address ?? ""}  ${report.ms ?? ""} ms`];
  for (const connection of report.connections ?? []) {
    const state = connection.ok ? "ok" : `FAIL ${connection.error ?? ""}`;
    lines.push(`conn ${connection.index}: ${state} tcp ${connection.tcpMs ?? ""} ms, tls ${connection.tlsMs ?? ""} ms, open at ${connection.openedMs ?? ""} ms`);
  }
  for (const exchange of report.exchanges ?? []) {
    let line = `#${exchange.conn} ${exchange.phase}`;
    if (present(exchange.idleS)) line += ` after ${exchange.idleS} s`;
    line += `: sent ${exchange.sent === false ? "-" : exchange.sentMs ?? "-"}`;
    if (present(exchange.firstByteMs)) line += ` first ${exchange.firstByteMs}`;
    if (present(exchange.lastByteMs)) line += ` last ${exchange.lastByteMs}`;
    line += ` done ${exchange.doneMs ?? ""} ms, ${exchange.bytes ?? ""} B, ${present(exchange.status) ? exchange.status : "-"} ${exchange.end}`;
    if (exchange.error) line += ` (${exchange.error})`;
    lines.push(line);
  }
  return lines;
}
