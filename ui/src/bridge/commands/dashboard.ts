// Wrappers of the commands that the dashboard, the floating windows, the settings panel, the
// basic tools and the game-server view call. Each builds its argument object with the command's
// own keys and returns the native result, checked against its record where views read one.
// Views call these through the run-mode guard of ../dashboard.ts, not directly.
import { invoke } from "../platform";
import { checked } from "../decode";
import { diagnosisReport } from "../diagnosis-records";
import {
  appStatus, gameList, gameServerLatencies, gameServerList, historyEntries, processRows, systemSnapshot,
} from "../records";
import type {
  AppSettings, DnsLookupResult, HistoryPoint, HistoryRange, Incident, NetworkGeoInfo,
  NetworkInterfaceInfo, OverlaySettings, PingMode, PingOptions, PortCheckResult, ServiceTarget,
  SpeedTestResult, ToolRunHandle, TrayTexts, VessaScore, WidgetSettings,
} from "../types";

export const getServiceTargets = () => invoke<ServiceTarget[]>("get_service_targets");
export const getNetworkInfo = () => invoke<NetworkInterfaceInfo>("get_network_info");
export const getPublicIp = () => invoke<string>("get_public_ip");
export const getNetworkGeo = () => invoke<NetworkGeoInfo>("get_network_geo");
export const getAppStatus = () => checked("get_app_status", invoke("get_app_status"), appStatus);
export const getIncidents = () => invoke<Incident[]>("get_incidents");
export const clearIncidents = () => invoke<null>("clear_incidents");
export const incidentsToCsv = () => invoke<string>("incidents_to_csv");
export const getPingMode = () => invoke<PingMode>("get_ping_mode");
export const getSettings = () => invoke<AppSettings>("get_settings");
export const relaunchAsAdmin = () => invoke<null>("relaunch_as_admin");
export const enterWidgetMode = () => invoke<null>("enter_widget_mode");
export const showMainWindow = () => invoke<null>("show_main_window");
export const quitApp = () => invoke<null>("quit_app");
export const getSystemSnapshot = () => checked("get_system_snapshot", invoke("get_system_snapshot"), systemSnapshot);
export const listGames = () => checked("list_games", invoke("list_games"), gameList);
export const openGameServerPingWindow = () => invoke<null>("open_game_server_ping_window");

export const setActiveTarget = (targetId: string) => invoke<null>("set_active_target", { targetId });
export const runDiagnostics = (targetId: string) =>
  checked("run_diagnostics", invoke("run_diagnostics", { targetId }), diagnosisReport);
export const getHistory = (targetId: string, range: HistoryRange) =>
  invoke<HistoryPoint[]>("get_history", { targetId, range });
export const getRangeScore = (targetId: string, range: HistoryRange) =>
  invoke<VessaScore>("get_range_score", { targetId, range });
export const runSpeedTest = (bytes?: number | null) =>
  invoke<SpeedTestResult>("run_speed_test", { bytes: bytes ?? null });
export const updateSettings = (settings: AppSettings) => invoke<null>("update_settings", { settings });
export const updateOverlaySettings = (overlay: OverlaySettings) =>
  invoke<null>("update_overlay_settings", { overlay });
export const updateWidgetSettings = (widget: WidgetSettings) =>
  invoke<null>("update_widget_settings", { widget });
export const setTrayTexts = (texts: TrayTexts) => invoke<null>("set_tray_texts", { texts });

// Sent without waiting: the run reports its end through its finished event.
export function toolsStop(runId: string): void {
  invoke<null>("tools_stop", { runId }).catch(() => undefined);
}

export const toolsPingStart = (host: string, count: number, intervalMs: number, options?: PingOptions | null) =>
  invoke<ToolRunHandle>("tools_ping_start", { host, count, intervalMs, options: options ?? null });
export const toolsTracerouteStart = (host: string) => invoke<ToolRunHandle>("tools_traceroute_start", { host });
export const toolsPortCheck = (host: string, ports: number[]) =>
  invoke<PortCheckResult[]>("tools_port_check", { host, ports });
export const toolsDnsLookup = (host: string) => invoke<DnsLookupResult>("tools_dns_lookup", { host });
export const getToolHistory = (tool?: string | null, limit?: number | null) =>
  checked("get_tool_history", invoke("get_tool_history", { tool: tool ?? null, limit: limit ?? null }), historyEntries);
export const clearToolHistory = (tool?: string | null) => invoke<null>("clear_tool_history", { tool: tool ?? null });
export const getProcesses = (sortBy: string, limit: number) =>
  checked("get_processes", invoke("get_processes", { sortBy, limit }), processRows);
export const killProcess = (pid: number) => invoke<null>("kill_process", { pid });
export const listGameServers = (gameSlug: string) =>
  checked("list_game_servers", invoke("list_game_servers", { gameSlug }), gameServerList);
export const pingGameServers = (addresses: string[]) =>
  checked("ping_game_servers", invoke("ping_game_servers", { addresses }), gameServerLatencies);
