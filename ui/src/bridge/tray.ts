// The tray menu's texts: the only way the chosen language reaches the native side.
import { setTrayTexts } from "./commands/dashboard";
import { platform } from "./platform";
import type { DashboardTable } from "../i18n/dashboard/table";
import type { TrayTexts } from "./types";

export function trayTextsFrom(table: DashboardTable): TrayTexts {
  return {
    toggle: table.trayToggle,
    widget: table.trayWidget,
    overlay: table.trayOverlay,
    quit: table.trayQuit,
    // A message with {latency} and {score}: the shell fills in the two values at every tick.
    tooltip: table.trayTooltip,
    timeout: table.timeout,
  };
}

// Only the main window of the desktop app speaks for the tray; a failure keeps the shell's texts.
export function sendTrayTexts(table: DashboardTable): void {
  const { mode, label } = platform();
  if (mode !== "desktop" || label !== "main") return;
  setTrayTexts(trayTextsFrom(table)).catch(() => undefined);
}
