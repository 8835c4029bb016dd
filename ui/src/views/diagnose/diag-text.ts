// Turns the report's ids and data into sentences of the current language: every text is looked
// up by id in the table's diagnosis texts and its placeholders filled from the data.
import { formatWholeMs, pageLocale } from "../../format/format";
import type { DashboardTable } from "../../i18n/dashboard/table";
import type { LanguageCode } from "../../i18n/languages";
import { formatMessage, type MessageOptions } from "../../i18n/messages";
import type { CheckOutcome, Finding, KindData, PingStats, Severity } from "../../bridge/diagnosis-records";

export interface DiagText {
  // The text of `id` filled with `values`; an id the table lacks reads as the id itself.
  (id: string, values?: Record<string, unknown>): string;
  // A template (not an id) filled with `values`.
  fill(template: string, values: Record<string, unknown>): string;
  // The same filling without direction marks, for values shown left-to-right anyway.
  plain(template: string, values: Record<string, unknown>): string;
}

// The texts of `table`, the table of `code`; `rtl` sets inserted values apart from the text.
export function diagText(table: DashboardTable, code: LanguageCode, rtl: boolean): DiagText {
  const lookup = (key: string): string | undefined =>
    Object.prototype.hasOwnProperty.call(table.diagTexts, key) ? table.diagTexts[key] : undefined;
  const options = (isolate: boolean): MessageOptions => ({ locale: pageLocale(code), isolate, words: lookup, missing: "keep" });
  const fill = (template: string, values: Record<string, unknown>) => formatMessage(template, values, options(rtl));
  const text = ((id: string, values: Record<string, unknown> = {}) => {
    const template = lookup(id);
    return template === undefined ? id : fill(template, values);
  }) as DiagText;
  text.fill = fill;
  text.plain = (template, values) => formatMessage(template, values, options(false));
  return text;
}

export const SEVERITY_WORD: Record<Severity, string> = {
  problem: "ui.sev_problem",
  warning: "ui.sev_warning",
  info: "ui.sev_info",
  ok: "ui.sev_ok",
};

// A proxy app's ports become one text: with one named app for all of them, that app apart;
// otherwise each port with its own app in brackets.
function rewriteProxyLocal(data: KindData): KindData {
  const ports = Array.isArray(data.ports) ? (data.ports as unknown[]) : [];
  const apps = Array.isArray(data.apps) ? (data.apps as unknown[]) : [];
  const appOf = (index: number) => (typeof apps[index] === "string" ? (apps[index] as string) : "");
  const named = new Set(ports.map((_, index) => appOf(index)));
  const address = (port: unknown) => `127.0.0.1:${String(port)}`;
  if (named.size === 1) {
    const [app] = named;
    if (app !== "") return { ...data, app, ports: ports.map(address).join(", ") };
  }
  const listed = ports.map((port, index) => (appOf(index) ? `${address(port)} (${appOf(index)})` : address(port)));
  return { ...data, app: "", ports: listed.join(", ") };
}

// The delays around a jump are two hops' times of the trace, which keeps whole milliseconds: they
// read as such ("<1 ms", "85 ms"), not with a decimal never measured.
function rewritePathJump(data: KindData): KindData {
  const whole = (value: unknown) => (typeof value === "number" ? formatWholeMs(value) : value);
  return { ...data, before_ms: whole(data.before_ms), after_ms: whole(data.after_ms) };
}

function findingData(finding: Finding): KindData {
  switch (finding.what.kind) {
    case "proxy_local_found":
      return rewriteProxyLocal(finding.what);
    case "path_jump":
      return rewritePathJump(finding.what);
    default:
      return finding.what;
  }
}

export function findingTitle(text: DiagText, finding: Finding): string {
  return text(`finding.${finding.what.kind}.title`, findingData(finding));
}

export function findingFound(text: DiagText, finding: Finding): string {
  const data = findingData(finding);
  const kind = finding.what.kind;
  const id = kind === "proxy_local_found" && typeof data.app === "string" && data.app !== ""
    ? "finding.proxy_local_found.found_app"
    : `finding.${kind}.found`;
  return text(id, data);
}

export function verdictText(text: DiagText, what: KindData): string {
  return text(`verdict.${what.kind}`, what);
}

// "Could not be completed" or why the check was unavailable; null for a check that was done.
export function checkStateText(text: DiagText, outcome: CheckOutcome): string | null {
  if (outcome.status === "done") return null;
  if (outcome.status === "failed") return text("check.failed");
  return text(`unavail.${outcome.reason ?? "platform"}`);
}

// "3.2 ms delay, 0.8 ms jitter, 0.0% lost", or "Not measured".
export function statsText(text: DiagText, stats: PingStats | null): string {
  if (!stats) return text("ui.not_measured");
  const template = `{latency_ms} ${text("detail.delay")}, {jitter_ms} ${text("detail.jitter")}, {loss_pct} ${text("detail.loss")}`;
  return text.fill(template, { latency_ms: stats.avgMs, jitter_ms: stats.jitterMs, loss_pct: stats.lossPct });
}
