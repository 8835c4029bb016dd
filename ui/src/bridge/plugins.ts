// The desktop framework's own facilities that the page calls directly: opening addresses,
// file dialogs, writing a picked file, self-update and restart.
import { invoke, platform, NoNativeSideError } from "./platform";
import type { JsonObject, JsonValue } from "./types";

// Opens a web or mail address in the user's browser or mail program.
export const openUrl = (url: string) => invoke<null>("plugin:opener|open_url", { url });

export interface FileFilter {
  name: string;
  extensions: string[];
}

export interface OpenDialogOptions {
  multiple?: boolean;
  directory?: boolean;
  filters?: FileFilter[];
  defaultPath?: string;
}

export interface SaveDialogOptions {
  defaultPath?: string;
  filters?: FileFilter[];
}

// The chosen path, or null when the user cancelled.
export const dialogOpen = (options: OpenDialogOptions) =>
  invoke<string | string[] | null>("plugin:dialog|open", { options: options as JsonObject });
export const dialogSave = (options: SaveDialogOptions) =>
  invoke<string | null>("plugin:dialog|save", { options: options as JsonObject });

// The file write lives in its own script, loaded the first time a file is written.
export async function writeTextFile(path: string, text: string): Promise<void> {
  const transport = platform().transport;
  if (!transport) throw new NoNativeSideError("plugin:fs|write_text_file");
  const { writeTextFileWith } = await import("./file-write");
  await writeTextFileWith(transport, path, text);
}

export const updaterCheck = (args: JsonObject = {}) => invoke<JsonValue>("plugin:updater|check", args);
export const updaterDownloadAndInstall = (args: JsonObject) =>
  invoke<JsonValue>("plugin:updater|download_and_install", args);
export const processRestart = () => invoke<null>("plugin:process|restart");

// Writes plain text to the system clipboard.
export async function copyText(text: string): Promise<void> {
  await navigator.clipboard.writeText(text);
}
