// The dashboard group's operations as views call them. In the desktop app each calls its
// command; elsewhere it fails with PlatformUnavailableError for its feature, except where the
// Android shell can answer and except the window operations, which then do nothing.
import * as command from "./commands/dashboard";
import { listenTo } from "./events";
import { platform, PlatformUnavailableError } from "./platform";
import { diagnoseEvent } from "./diagnosis-records";
import type { DiagnoseEvent, DiagnosisReport, NetworkInterfaceInfo } from "./types";

function guarded<Args extends unknown[], Result>(
  feature: string,
  call: (...args: Args) => Promise<Result>,
): (...args: Args) => Promise<Result> {
  return (...args) =>
    platform().mode === "desktop" ? call(...args) : Promise.reject(new PlatformUnavailableError(feature));
}

function doneOutsideDesktop(call: () => Promise<null>): () => Promise<null> {
  return () => (platform().mode === "desktop" ? call() : Promise.resolve(null));
}

const UNAVAILABLE_INTERFACE: NetworkInterfaceInfo = {
  name: "",
  description: "Unavailable",
  interfaceType: "Unknown",
  localIp: "",
  gatewayIp: "",
};

export async function getNetworkInfo(): Promise<NetworkInterfaceInfo> {
  const { mode, android } = platform();
  if (mode === "desktop") return command.getNetworkInfo();
  if (mode === "android-shell" && android) {
    try {
      const text = android.getNetworkInfo();
      const parsed: unknown = text ? JSON.parse(text) : null;
      if (typeof parsed === "object" && parsed !== null && !Array.isArray(parsed)) {
        return parsed as NetworkInterfaceInfo;
      }
    } catch {
      // Unreadable answers read as "Unavailable" below.
    }
    return { ...UNAVAILABLE_INTERFACE };
  }
  throw new PlatformUnavailableError("Network interface info");
}

export async function getPublicIp(): Promise<string> {
  const { mode, android } = platform();
  if (mode === "desktop") return command.getPublicIp();
  if (mode === "android-shell" && android) {
    let address: string | null | undefined;
    try {
      address = android.getPublicIp();
    } catch {
      address = undefined;
    }
    return address ? address : "Unavailable";
  }
  throw new PlatformUnavailableError("Public IP lookup");
}

export const getServiceTargets = guarded("Service targets", command.getServiceTargets);
export const getNetworkGeo = guarded("ISP / location lookup", command.getNetworkGeo);
export const getAppStatus = guarded("Update check", command.getAppStatus);
export const setActiveTarget = guarded("Target selection", command.setActiveTarget);
export const getHistory = guarded("Latency history", command.getHistory);
export const getRangeScore = guarded("Vessa score", command.getRangeScore);
export const getIncidents = guarded("Incident log", command.getIncidents);
export const clearIncidents = guarded("Incident log", command.clearIncidents);
export const incidentsToCsv = guarded("Incident export", command.incidentsToCsv);
export const runSpeedTest = guarded("Speed test", command.runSpeedTest);
export const getPingMode = guarded("Ping mode", command.getPingMode);
export const getSettings = guarded("Settings", command.getSettings);
export const updateSettings = guarded("Settings", command.updateSettings);
export const updateOverlaySettings = guarded("Game overlay", command.updateOverlaySettings);
export const updateWidgetSettings = guarded("Mini widget", command.updateWidgetSettings);
export const enterWidgetMode = guarded("Mini widget", command.enterWidgetMode);
export const relaunchAsAdmin = guarded("Restart as administrator", command.relaunchAsAdmin);
export const toolsPortCheck = guarded("Port check", command.toolsPortCheck);
export const toolsDnsLookup = guarded("DNS lookup", command.toolsDnsLookup);
export const getToolHistory = guarded("Tool history", command.getToolHistory);
export const clearToolHistory = guarded("Tool history", command.clearToolHistory);
export const getSystemSnapshot = guarded("System monitor", command.getSystemSnapshot);
export const getProcesses = guarded("Process list", command.getProcesses);
export const killProcess = guarded("Process control", command.killProcess);
export const listGames = guarded("Game server ping", command.listGames);
export const listGameServers = guarded("Game server ping", command.listGameServers);
export const pingGameServers = guarded("Game server ping", command.pingGameServers);

export const showMainWindow = doneOutsideDesktop(command.showMainWindow);
export const quitApp = doneOutsideDesktop(command.quitApp);
export const openGameServerPingWindow = doneOutsideDesktop(command.openGameServerPingWindow);

// Listens to the diagnosis' progress from before the command is sent until it has answered.
export const runDiagnostics = guarded(
  "Diagnostics",
  async (targetId: string, onProgress: (event: DiagnoseEvent) => void): Promise<DiagnosisReport> => {
    // Events of another shape are dropped here, so the view reads only the two it knows.
    const progress = listenTo<unknown>("vessa:diagnose-progress", (message) => {
      const event = diagnoseEvent(message);
      if (event) onProgress(event);
    });
    try {
      await progress.ready;
      return await command.runDiagnostics(targetId);
    } finally {
      progress.release();
    }
  },
);
