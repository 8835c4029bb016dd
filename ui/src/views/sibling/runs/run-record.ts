// A finished run as the History tab and the exports read it, and the texts made from it: the
// network line, the counts, the plain-text report and the export file names.
import type { SiblingTable } from "../../../i18n/sibling/table";
import { countryName } from "../share/explorer";
import { countResults } from "../verdicts";
import type { CheckRun, SiteReport } from "../../../bridge/types";

// What only the site-check and connectivity views know how to say about a run.
export interface RunDescriber {
  // The short label of a verdict; given the result, what is known when the verdict rests on too little.
  verdictLabel(verdict: string, result?: SiteReport): string;
  // The plain-language explanation of one result, with the run's network country as the viewer's.
  explain(result: SiteReport, run: CheckRun): string;
  // The Internet card's title, or null without an assessment.
  internetTitle(run: CheckRun): string | null;
  // The DNS card's sentence, or null without a report.
  dnsSentence(run: CheckRun): string | null;
}

export const DISPLAY_NAME = "Kestrelin (Vessa)";

export function runCounts(results: SiteReport[]): { open: number; blocked: number; other: number } {
  return countResults(results);
}

export function networkLine(run: CheckRun, texts: SiblingTable): string {
  if (!run.network) return texts.unknownNetwork;
  const organisation = run.network.asOrganization ?? "";
  return `${run.network.country || "??"} · ${organisation}`;
}

export function runListName(run: CheckRun, texts: SiblingTable, language: string): string {
  if (run.listName) return run.listName;
  const country = run.country ?? "";
  return country.toUpperCase() === "OTHER" ? texts.listGeneral : countryName(country, language);
}

const pad = (value: number, width = 2) => String(value).padStart(width, "0");

function utcParts(ms: number) {
  const date = new Date(ms);
  return {
    year: pad(date.getUTCFullYear(), 4),
    month: pad(date.getUTCMonth() + 1),
    day: pad(date.getUTCDate()),
    hours: pad(date.getUTCHours()),
    minutes: pad(date.getUTCMinutes()),
  };
}

export function reportText(run: CheckRun, texts: SiblingTable, describe: RunDescriber): string {
  const time = utcParts(run.startedAt);
  const lines = [
    `${DISPLAY_NAME} ${run.appVersion ?? ""}`,
    `${time.year}-${time.month}-${time.day} ${time.hours}:${time.minutes} UTC`,
  ];
  const network = run.network;
  lines.push(
    network
      ? `${texts.connection}: ${network.country || "??"} AS${network.asn ?? "?"} ${network.asOrganization ?? ""}`
      : `${texts.connection}: ${texts.unknownNetwork}`,
  );
  const internet = run.connectivity ? describe.internetTitle(run) : null;
  if (internet !== null) lines.push(`${texts.internet}: ${internet}`);
  const dns = run.dns ? describe.dnsSentence(run) : null;
  if (dns !== null) lines.push(`${texts.dns}: ${dns}`);
  if (run.stopped === true) lines.push(texts.stoppedRun);
  lines.push("");
  for (const result of run.results) {
    lines.push(`${result.site}  ->  ${describe.verdictLabel(result.verdict, result)}`);
    lines.push(`    ${describe.explain(result, run)}`);
  }
  return lines.join("\n");
}

export function runExportName(run: CheckRun, extension: "txt" | "json"): string {
  const time = utcParts(run.startedAt);
  return `kestrelin-${time.year}-${time.month}-${time.day}-${time.hours}-${time.minutes}.${extension}`;
}

export function runJson(run: CheckRun): string {
  return JSON.stringify(run, null, 2);
}

export function listExportName(name: string, now = Date.now()): string {
  const slug = name.toLowerCase().replace(/[^\p{L}\p{N}]+/gu, "-").replace(/^-+|-+$/g, "") || "list";
  const time = utcParts(now);
  return `kestrelin-list-${slug}-${time.year}${time.month}${time.day}.json`;
}

export function listExportContents(name: string, sites: string[]): string {
  return `${JSON.stringify({ name, sites }, null, 2)}\n`;
}
