// The diagnosis report and progress events as the native side sends them. Every record keeps its
// keys even when a value is missing (null). The command wrapper checks the report's frame and
// each event once; the view still reads the report's inner parts defensively.
import { isFields, recordOf } from "./decode";

export type Severity = "problem" | "warning" | "info" | "ok";
export type CheckId = "link" | "router" | "internet" | "login" | "dns" | "ipv6" | "mtu" | "path" | "reach" | "speed";

export const CHECK_IDS: readonly CheckId[] = ["link", "router", "internet", "login", "dns", "ipv6", "mtu", "path", "reach", "speed"];

export interface CheckOutcome {
  id: CheckId;
  status: "done" | "unavailable" | "failed";
  reason: string | null;
}

export type DiagnoseEvent = { event: "started"; check: CheckId } | { event: "finished"; outcome: CheckOutcome };

// A finding's or verdict's kind with its data fields (snake_case).
export interface KindData {
  kind: string;
  [field: string]: unknown;
}

export interface Finding {
  severity: Severity;
  what: KindData;
  causes: string[];
  steps: string[];
  goto: string | null;
}

export interface Verdict {
  severity: Severity;
  what: KindData;
}

export interface PingStats {
  avgMs: number;
  jitterMs: number;
  lossPct: number;
  [field: string]: unknown;
}

export interface PathHop {
  ttl: number;
  ip: string | null;
  rttMs: number | null;
  reached: boolean;
  segment: string;
}

export interface NetworkSummary {
  link: string;
  name: string;
  localIp: string | null;
  gatewayIp: string | null;
  publicIp: string | null;
  country: string | null;
  isp: string | null;
  pingMode: string;
  vpnActive: boolean | null;
  wifi: { signalDbm: number | null; signalPct: number | null; linkSpeedMbps: number | null; frequencyMhz: number | null } | null;
  cellular: unknown;
  linkSpeedMbps: number | null;
  dnsServers: string[];
}

export interface ProxyCheck {
  host: string;
  port: number;
  kind: string;
  tcpMs: number | null;
  outcome: string;
  roundTripMs: number | null;
  target: string;
}

export interface ProxyReport {
  config: { underVpn?: boolean; [field: string]: unknown } | null;
  check: ProxyCheck | null;
  pac: { host: string; fetched: boolean; ms: number | null } | null;
  exit: unknown;
  localPorts: number[];
}

export interface DiagnosisReport {
  generatedAtMs: number;
  verdict: Verdict;
  findings: Finding[];
  checks: CheckOutcome[];
  network: NetworkSummary;
  router: PingStats | null;
  internet: PingStats | null;
  target: { id: string; label: string; stats: PingStats | null } | null;
  dns: { systemMs: number | null; publicMs: number | null; namesOk: number; namesTotal: number } | null;
  path: PathHop[];
  speed: { downloadMbps: number; uploadMbps: number; idleMs: number | null; loadedMs: number | null } | null;
  proxy: ProxyReport | null;
  raw: { key: string; value: string }[];
}

export const diagnosisReport = recordOf<DiagnosisReport>({
  generatedAtMs: "number", verdict: "object", findings: "list", checks: "list", network: "object", path: "list", raw: "list",
});

// A progress event the view can use, or null for any other message.
export function diagnoseEvent(value: unknown): DiagnoseEvent | null {
  if (!isFields(value)) return null;
  if (value.event === "started" && typeof value.check === "string") return value as DiagnoseEvent;
  if (value.event === "finished" && isFields(value.outcome) && typeof value.outcome.id === "string") return value as DiagnoseEvent;
  return null;
}
