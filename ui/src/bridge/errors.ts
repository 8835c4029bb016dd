// Display texts of failed commands.
import { dashboardText } from "../i18n/dashboard-texts";

type Fields = Record<string, unknown>;

// What a command answers when the page in a browser tab has lost its connection to the program.
export const CONNECTION_LOST = "Vessa is not connected";

// What the file dialogs answer in a browser tab of the program without a display.
export const NO_DIALOGS = "Dialogs need the desktop app";

// What the save dialog answers in a browser tab when the folder the program was told to save in
// (VESSA_HEADLESS_SAVE_DIR) is not there.
export const SAVE_FOLDER_MISSING = "The folder for saved files (VESSA_HEADLESS_SAVE_DIR) does not exist";

function isObject(value: unknown): value is Fields {
  return typeof value === "object" && value !== null;
}

function textForm(value: unknown): string {
  return String(value);
}

// For the dashboard group, the speed test, the diagnosis and the basic tools.
export function errorText(error: unknown): string {
  if (error === SAVE_FOLDER_MISSING) return dashboardText().table.saveFolderMissing;
  if (isObject(error) && typeof error.code === "string") {
    return dashboardText().errorText(error.code, error);
  }
  if (isObject(error) && error.name === "PlatformUnavailableError") {
    return dashboardText().errorText("not_supported", {});
  }
  if (isObject(error) && typeof error.message === "string") return error.message;
  if (typeof error === "string") return error;
  return textForm(error);
}

// For the expert tools: the code itself rather than a translated text.
export function toolErrorText(error: unknown): string {
  if (error === SAVE_FOLDER_MISSING) return dashboardText().table.saveFolderMissing;
  if (typeof error === "string") return error;
  if (isObject(error)) {
    if (typeof error.message === "string") return error.message;
    if (typeof error.code === "string") return error.code;
    try {
      return JSON.stringify(error);
    } catch {
      return textForm(error);
    }
  }
  return textForm(error);
}
