// Wrappers of the expert tools' commands. They have no run-mode guard: outside the desktop app
// their calls fail and the tools show the failure's text.
import { invoke } from "../platform";
import { checked } from "../decode";
import { splitResult, subnetInfo } from "../records";
import { samplePage, sessionList, startAnswer, type LongrunConfig, type LongrunSummary } from "../longrun-records";
import type {
  Comparison, InspectQuery, InspectReport, InspectRequest, InspectResult, IpReport, NatReport, NtpReport, RdapOffline, RdapReport,
  ScanRequest, StreamId, TimingReport, WolRequest, WolResult,
} from "../types";

// Streams are started through ../stream.ts, which checks each of their messages.
export const toolStreamStop = (id: StreamId) => invoke<null>("tool_stream_stop", { id });

export const toolLanNetwork = () => invoke<ScanRequest | null>("tool_lan_network");
export const toolNatTest = () => invoke<NatReport>("tool_nat_test");
export const toolIpTest = () => invoke<IpReport>("tool_ip_test");
export const longrunStop = () => invoke<null>("longrun_stop");
export const longrunRunning = () => invoke<number | null>("longrun_running");
export const longrunSessions = () => checked("longrun_sessions", invoke("longrun_sessions"), sessionList);
export const historyCsv = () => invoke<string>("history_csv");

export const toolDnsInspect = (query: InspectQuery) => invoke<InspectResult>("tool_dns_inspect", { query });
export const toolDnsCompare = (queries: InspectQuery[]) => invoke<Comparison>("tool_dns_compare", { queries });
export const toolSubnetCalc = (input: string) => checked("tool_subnet_calc", invoke("tool_subnet_calc", { input }), subnetInfo);
export const toolSubnetSplit = (input: string, newPrefix: number) =>
  checked("tool_subnet_split", invoke("tool_subnet_split", { input, newPrefix }), splitResult);
export const toolWolSend = (request: WolRequest) => invoke<WolResult>("tool_wol_send", { request });
export const toolNtpCheck = (servers: string[]) => invoke<NtpReport>("tool_ntp_check", { servers });
export const toolHttpTiming = (url: string) => invoke<TimingReport>("tool_http_timing", { url });
export const toolTlsInspect = (request: InspectRequest) => invoke<InspectReport>("tool_tls_inspect", { request });
export const toolRdapLookup = (input: string) => invoke<RdapReport>("tool_rdap_lookup", { input });
export const toolRdapOffline = (input: string) => invoke<RdapOffline | null>("tool_rdap_offline", { input });

// The configuration travels as JSON text, not as an object.
export const longrunStart = (config: LongrunConfig) =>
  checked("longrun_start", invoke("longrun_start", { config: JSON.stringify(config) }), startAnswer);
export const longrunSamples = (sessionId: number, afterId: number, limit: number) =>
  checked("longrun_samples", invoke("longrun_samples", { sessionId, afterId, limit }), samplePage);
export const longrunSetSummary = (sessionId: number, summary: LongrunSummary) =>
  invoke<null>("longrun_set_summary", { sessionId, summary });
export const longrunDelete = (sessionId: number) => invoke<null>("longrun_delete", { sessionId });
