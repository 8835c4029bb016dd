// The JSON records that native commands and events carry. Records whose views are not written
// yet are kept as plain JSON objects under their own names; their views give them fields.

export type JsonValue = null | boolean | number | string | JsonValue[] | { [key: string]: JsonValue };
export type JsonObject = { [key: string]: JsonValue };

// The shared native error: a code and the code's parameters (host, detail, max, id, ...).
export interface VessaError {
  code: string;
  [parameter: string]: JsonValue;
}

export type HistoryRange = "1m" | "5m" | "1h" | "24h";

export interface ToolRunHandle {
  runId: string;
  resolvedIp: string;
}

export interface PingOptions {
  size?: number | null;
  ttl?: number | null;
  dontFragment?: boolean;
  timeoutMs?: number | null;
}

export interface ManualPingProbe {
  sequence: number;
  timestampMs: number;
  latencyMs: number | null;
  ttl?: number;
  bytes?: number;
  from?: string;
  error?: "timeout" | "unreachable" | "ttl_expired" | "too_big" | "send_failed";
  mtu?: number;
  method?: "icmp" | "tcp";
}

export interface TracerouteHop {
  ttl: number;
  ip: string | null;
  rttMs: number | null;
  reached: boolean;
}

export interface PingProgressEvent {
  runId: string;
  probe: ManualPingProbe;
}

export interface TracerouteProgressEvent {
  runId: string;
  hop: TracerouteHop;
}

export interface ToolRunFinished {
  runId: string;
  cancelled: boolean;
}

export interface ToolRunError {
  runId: string;
  error: VessaError;
}

export interface NetworkInterfaceInfo {
  name: string;
  description: string;
  interfaceType: string;
  localIp: string;
  gatewayIp: string;
  [optional: string]: JsonValue;
}

export interface TrayTexts {
  toggle: string;
  widget: string;
  overlay: string;
  quit: string;
  tooltip: string;
  timeout: string;
}

export type StreamId = number;

// A stream message: a JSON object tagged by `event`.
export interface StreamMessage {
  event: string;
  [member: string]: JsonValue;
}

export type {
  AddressInfo, CertInfo, Comparison, Device, DnsFlags, DnsRecord, Hop, InspectQuery, InspectReport, InspectRequest,
  InspectResult, IpReport, NatReport, NetInfo, NtpReport, NtpResult, PortFinding, PortMapping, RdapOffline, RdapReport,
  RouterInfo, TimingReport, WolRequest, WolResult, PortCheckResult, DnsLookupResult,
} from "./tool-records";
export type PingMode = string;
export type { DiagnoseEvent, DiagnosisReport } from "./diagnosis-records";
export type { HopRow, MtrVerdict, MtuReport } from "./stream-records";
export type {
  AppStatusView, GameInfo, GameServerEntry, GameServerLatency, HistoryEntry, ProcessRow, Snapshot, SplitResult, SubnetInfo,
} from "./records";
export type SpeedTestResult = JsonObject;
export type ScanRequest = JsonObject;
export type {
  LongrunConfig, LongrunSample, LongrunSession, LongrunStarted, LongrunSummary, LongrunSummaryRow, LongrunTarget,
} from "./longrun-records";
export type {
  Assessment, CheckRun, CompareAnswer, CompareCode, CompareEntry, ConnectionInfo, Controls, DnsServer, Egress, HoldCode,
  HoldConnection, HoldExchange, HoldReport, HoldResult, InterceptionReport, NetworkContext, NetworkInfo, ServerIdentity,
  ShareableRun, ShareInput, SiteEntry, SiteReport,
} from "./sibling-records";
export type SharedReport = JsonObject;
export type Receipt = JsonObject;
export type PromoPick = JsonObject;

// The live monitor's records as the dashboard and the floating windows read them.

export type ProbeMethod = "icmp" | "tcp" | "auto";

export interface ServiceTarget {
  id: string;
  label: string;
  group: string;
  host?: string;
  custom?: boolean;
  probeMethod?: ProbeMethod | string;
}

export type ReadingStatus = "online" | "degraded" | "down" | "unmeasurable";

export interface TargetReading {
  id: string;
  label: string;
  ip?: string | null;
  latencyMs: number | null;
  jitterMs: number;
  packetLossPct: number;
  status: ReadingStatus | string;
}

export type ScoreState = "instant" | "highJitter" | "degraded";

export interface ScoreReason {
  kind: "loss" | "jitter" | "latency" | "low" | string;
  value: number;
}

export interface VessaScore {
  score: number;
  state: ScoreState | string;
  reason?: ScoreReason | null;
}

export interface VessaMetrics {
  vessaScore: VessaScore;
  gateway: TargetReading | null;
  wan: TargetReading | null;
  activeTarget: TargetReading | null;
  targets: TargetReading[];
  networkInterface?: NetworkInterfaceInfo | null;
}

export interface HistoryPoint {
  timestampMs: number;
  latencyMs: number | null;
}

export interface NetworkGeoInfo {
  ip?: string;
  isp?: string;
  city?: string;
  region?: string;
  country?: string;
}

export interface IncidentDetail {
  kind: "timeout" | "lossSpike" | "jitterSpike" | "latencySpike" | string;
  value?: number;
}

export interface Incident {
  timestampMs: number;
  targetId: string;
  targetLabel: string;
  kind: "packetLoss" | "highLatency" | "highJitter" | string;
  detail: IncidentDetail;
}

export interface Thresholds {
  pingGoodMs: number;
  pingBadMs: number;
  jitterGoodMs: number;
  lossGoodPct: number;
}

export interface ScoreCriteria {
  mode: "standard" | "slow" | "custom" | string;
  custom: Thresholds;
}

export interface OverlaySettings {
  enabled: boolean;
  opacity: number;
  targetId: string;
  x?: number | null;
  y?: number | null;
}

export interface WidgetSettings {
  enabled: boolean;
  pinned: boolean;
  launchAsWidget: boolean;
  opacity: number;
  x?: number | null;
  y?: number | null;
}

// The persisted settings. Fields the page does not edit are carried through untouched.
export interface AppSettings {
  customTargets: ServiceTarget[];
  speedTestBytes: number;
  hiddenGroups: string[];
  overlay: OverlaySettings;
  widget: WidgetSettings;
  scoreCriteria?: ScoreCriteria | null;
  internetCheck?: JsonValue;
  [other: string]: unknown;
}
