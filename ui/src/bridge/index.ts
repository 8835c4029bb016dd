// What views use to reach the native side. Nothing outside src/bridge/ talks to the transport.
export { platform, isDesktop, build, makerHost, withoutFileDialogs, PlatformUnavailableError, type Platform, type RunMode } from "./platform";
export * as dashboard from "./dashboard";
export * as expert from "./commands/expert";
export { sibling, siblingPlatform, parseExplorer } from "./sibling";
export { promoPlatform, promoPick } from "./promo";
export {
  openUrl, dialogOpen, dialogSave, writeTextFile, updaterCheck, updaterDownloadAndInstall,
  processRestart, copyText,
} from "./plugins";
export {
  subscribe, listenTo, onMetricsUpdate, onSettingsChanged, onDiagnoseProgress,
  onOverlaySettingsChanged, onWidgetSettingsChanged,
} from "./events";
export { startToolRun, type ToolRunCallbacks, type ToolRunHandleOnPage } from "./tool-run";
export { startLanScan, startMtrStream, startMtuStream, startPortScan, startToolStream, type StopStream } from "./stream";
export type { LanScanMessage, MtrMessage, MtuMessage, PortScanMessage, StreamError } from "./stream-records";
export { CONNECTION_LOST, NO_DIALOGS, SAVE_FOLDER_MISSING, errorText, toolErrorText } from "./errors";
export { sendTrayTexts, trayTextsFrom } from "./tray";
export { windowOps } from "./window";
export * from "./storage";
export type * from "./types";
