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

export type PingMode = string;
export type AppStatus = JsonObject;
export type ServiceTarget = JsonObject;
export type NetworkGeoInfo = JsonObject;
export type HistoryPoint = JsonObject;
export type VessaScore = JsonObject;
export type Incident = JsonObject;
export type SpeedTestResult = JsonObject;
export type DiagnosisReport = JsonObject;
export type DiagnoseProgress = JsonObject;
export type VessaMetrics = JsonObject;
export type AppSettings = JsonObject;
export type OverlaySettings = JsonObject;
export type WidgetSettings = JsonObject;
export type PortCheckResult = JsonObject;
export type DnsLookupResult = JsonObject;
export type ToolHistoryEntry = JsonObject;
export type SystemSnapshot = JsonObject;
export type ProcessInfo = JsonObject;
export type GameInfo = JsonObject;
export type GameServerEntry = JsonObject;
export type GameServerPing = JsonObject;
export type ScanRequest = JsonObject;
export type InspectQuery = JsonObject;
export type InspectResult = JsonObject;
export type Comparison = JsonObject;
export type SubnetInfo = JsonObject;
export type SplitResult = JsonObject;
export type WolRequest = JsonObject;
export type WolResult = JsonObject;
export type NtpReport = JsonObject;
export type TimingReport = JsonObject;
export type InspectRequest = JsonObject;
export type InspectReport = JsonObject;
export type RdapReport = JsonObject;
export type RdapOffline = { kind: string; offline: JsonValue };
export type NatReport = JsonObject;
export type IpReport = JsonObject;
export type LongrunStarted = { session_id: number; targets: JsonValue };
export type LongrunSample = JsonObject;
export type LongrunSession = JsonObject;
export type SiteEntry = JsonObject;
export type SiteReport = JsonObject;
export type Controls = JsonObject;
export type Assessment = JsonObject;
export type NetworkContext = JsonObject;
export type InterceptionReport = JsonObject;
export type HoldReport = JsonObject;
export type CompareReport = JsonObject;
export type ConnectionInfo = JsonObject;
export type ShareInput = JsonObject;
export type SharedReport = JsonObject;
export type Receipt = JsonObject;
export type PromoPick = JsonObject;
