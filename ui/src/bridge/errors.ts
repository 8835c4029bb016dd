// Display texts of failed commands.
import { dashboardText } from "../i18n/dashboard-texts";

type Fields = Record<string, unknown>;

// What a command answers when the page in a browser tab has lost its connection to the program.
export const CONNECTION_LOST = "Vessa is not connected";

function isObject(value: unknown): value is Fields {
  return typeof value === "object" && value !== null;
}

function textForm(value: unknown): string {
  return String(value);
}

// For the dashboard group, the speed test, the diagnosis and the basic tools.
export function errorText(error: unknown): string {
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
