// The host adapter that the sibling panel is written against, and the panel's operations, one
// per command. No run-mode guard: outside the desktop app the calls fail and the panel shows
// the failure's text.
import { chooseTextFileInBrowser, saveOrDownload } from "./page-files";
import { invoke, withoutFileDialogs } from "./platform";
import { copyText, dialogOpen, dialogSave, openUrl } from "./plugins";
import { getSettings, updateSettings } from "./commands/dashboard";
import { checked, text, texts, type Decoder } from "./decode";
import {
  assessment, compareAnswer, connectionInfo, controlLists, holdReport, interceptionReport, networkContext,
  savedRuns, siteEntries, siteReport,
} from "./sibling-records";
import type { CheckRun, Controls, JsonObject, JsonValue, Receipt, ShareInput, SharedReport } from "./types";

export interface SiblingPlatform {
  invoke<T>(command: string, args?: Record<string, unknown>): Promise<T>;
  copyText(text: string): Promise<void>;
  openUrl(url: string): Promise<unknown>;
  pickTextFile(): Promise<string | null>;
  pickSavePath(suggestedName: string, extension: string): Promise<string | null>;
  // Saves `contents` at a path picked with `pickSavePath`, through `write`; without file dialogs
  // the browser downloads it. False when the user cancelled.
  saveFile(suggestedName: string, extension: string, contents: string,
    write: (path: string, contents: string) => Promise<unknown>): Promise<boolean>;
  // The text of a file picked with `pickTextFile` and read through `read`; without file dialogs
  // the browser's file chooser picks it. Null when the user cancelled.
  openTextFile(read: (path: string) => Promise<string>): Promise<string | null>;
  // The user's own connectivity test sites in the settings; null when none are kept (or what is
  // kept is not a pair of site lists).
  internetCheck: {
    get(): Promise<Controls | null>;
    set(value: Controls | null): Promise<void>;
  };
}

const OPEN_EXTENSIONS = ["txt", "csv", "list", "json"];
// The native side's limit and refusal for a site-list file, kept by the browser's chooser too.
const IMPORT_LIMIT_BYTES = 1_000_000;
const IMPORT_TOO_LARGE = "file too large for a site list";

export const siblingPlatform: SiblingPlatform = {
  invoke,
  copyText,
  openUrl,
  async pickTextFile() {
    const picked = await dialogOpen({
      multiple: false,
      directory: false,
      filters: [{ name: "Text", extensions: OPEN_EXTENSIONS }],
    });
    return typeof picked === "string" ? picked : null;
  },
  async pickSavePath(suggestedName, extension) {
    const name = suggestedName.replace(/^kestrelin/, "vessa-kestrelin");
    const picked = await dialogSave({
      defaultPath: name,
      filters: [{ name: extension.toUpperCase(), extensions: [extension] }],
    });
    return typeof picked === "string" ? picked : null;
  },
  saveFile(suggestedName, extension, contents, write) {
    return saveOrDownload(suggestedName.replace(/^kestrelin/, "vessa-kestrelin"), extension, contents,
      () => this.pickSavePath(suggestedName, extension), write);
  },
  async openTextFile(read) {
    // Decided before anything is awaited: the browser opens its chooser only from the click itself.
    if (withoutFileDialogs()) return chooseTextFileInBrowser(OPEN_EXTENSIONS, IMPORT_LIMIT_BYTES, IMPORT_TOO_LARGE);
    const path = await this.pickTextFile();
    return path === null ? null : read(path);
  },
  internetCheck: {
    async get() {
      return controlLists((await getSettings()).internetCheck);
    },
    async set(value) {
      // Read and write the settings whole, so that nothing else in them changes.
      const settings = await getSettings();
      const internetCheck = value === null ? null : { domestic: [...value.domestic], international: [...value.international] };
      await updateSettings({ ...settings, internetCheck });
    },
  },
};

export interface ExplorerShape {
  minReports: number;
  countries: JsonValue[];
  groups: JsonValue[];
  [member: string]: JsonValue;
}

// The explorer's answer is a JSON document in a text.
export function parseExplorer(text: string): ExplorerShape {
  const parsed = JSON.parse(text) as JsonObject;
  const minReports = Number(parsed.minReports);
  return {
    ...parsed,
    minReports: Number.isFinite(minReports) && typeof parsed.minReports !== "boolean" && parsed.minReports !== null
      ? minReports : 0,
    countries: Array.isArray(parsed.countries) ? parsed.countries : [],
    groups: Array.isArray(parsed.groups) ? parsed.groups : [],
  };
}

const call = <T>(command: string, args?: Record<string, unknown>) => siblingPlatform.invoke<T>(command, args);
// A command whose answer is checked once here, so that views hold its record.
const ask = <T>(command: string, decode: Decoder<T>, args?: Record<string, unknown>) =>
  checked(command, siblingPlatform.invoke<unknown>(command, args), decode);

const textOrNull: Decoder<string | null> = (value) => (value === null || typeof value === "string" ? value : null);

export const sibling = {
  normalizeSite: (input: string) => ask("normalize_site", textOrNull, { input }),
  starterList: (country: string) => ask("starter_list", siteEntries, { country }),
  checkSite: (site: string) => ask("check_site", siteReport, { site }),
  checkConnectivity: (country: string, controls?: Controls | null) =>
    ask("check_connectivity", assessment, { country, controls: controls ?? null }),
  defaultControls: (country: string) => ask("default_controls", controlLists, { country }),
  networkContext: () => ask("network_context", networkContext),
  dnsInterception: () => ask("dns_interception", interceptionReport),
  holdTest: (site: string) => ask("hold_test", holdReport, { input: { site } }),
  holdAutoSites: () => ask("hold_auto_sites", texts),
  holdCompare: (site: string, control: string) => ask("hold_compare", compareAnswer, { site, control }),
  connectionInfo: () => ask("connection_info", connectionInfo),
  saveRun: (run: CheckRun) => call<null>("save_run", { id: run.id, run }),
  listRuns: () => ask("list_runs", savedRuns),
  deleteRun: (id: string) => call<null>("delete_run", { id }),
  deleteAllRuns: () => call<null>("delete_all_runs"),
  writeExport: (path: string, contents: string) => call<null>("write_export", { path, contents }),
  readImport: (path: string) => ask("read_import", text, { path }),
  parseSites: (text: string) => ask("parse_sites", texts, { text }),
  sharePreview: (run: ShareInput) => call<SharedReport>("share_preview", { run }),
  explorer: async (country?: string | null) =>
    parseExplorer(await ask("explorer_aggregate", text, { country: country ?? null })),
  shareSend: (report: SharedReport) => call<Receipt>("share_send", { report }),
};
