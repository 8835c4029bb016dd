// What the Internet and DNS cards say about an assessment and an interception report.
import type { IdentityCode, SiblingTable, ScopeCode } from "../../i18n/sibling/table";
import type { Assessment, Egress, InterceptionReport, SiteReport } from "../../bridge/types";
import { regionName } from "./verdicts";
import { formatText } from "../../i18n/dashboard-texts";
import { isolate } from "../../i18n/message-values";

export type CardTone = "good" | "warn" | "bad";

// A test site counts as reached when it connected and either finished TLS or got as far as HTTP.
export function siteReached(site: SiteReport): boolean {
  return Boolean(site.tcp?.ok) && (Boolean(site.tls?.ok) || site.http != null);
}

export function scopeTone(scope: string | undefined): CardTone {
  if (scope === "full") return "good";
  if (scope === "international_only") return "warn";
  return "bad";
}

export interface InternetSummary {
  title: string;
  sentence: string;
  tone: CardTone;
  // "domestic 2/3 · international 4/5", when the assessment had domestic sites.
  split: string | null;
}

export function internetSummary(assessment: Assessment, table: SiblingTable): InternetSummary {
  const domestic = assessment.domestic ?? [];
  const international = assessment.international ?? [];
  const tone = scopeTone(assessment.scope);
  const split = domestic.length > 0
    ? `${table.home} ${assessment.domesticReached ?? 0}/${domestic.length} · ${table.world} ${assessment.internationalReached ?? 0}/${international.length}`
    : null;
  if (domestic.length === 0 && assessment.scope === "full") {
    return { title: table.internetWorks, sentence: formatText(table.testSitesOpen, { reached: assessment.internationalReached ?? 0, total: international.length }), tone, split };
  }
  const pair = table.scope[assessment.scope as ScopeCode] ?? ["", ""];
  return { title: pair[0], sentence: pair[1], tone, split };
}

export type DnsVerdict = "clean" | "catch_all" | "redirected";

export function dnsVerdict(report: InterceptionReport): DnsVerdict {
  if (report.verdict === "clean" || report.verdict === "catch_all" || report.verdict === "redirected") return report.verdict;
  if ((report.servers ?? []).some((server) => server.identity === "impostor")) return "redirected";
  return report.unroutedAnswered ? "catch_all" : "clean";
}

export function dnsSentence(verdict: DnsVerdict, table: SiblingTable): string {
  return verdict === "clean" ? table.dnsClean : verdict === "catch_all" ? table.dnsCatchAll : table.dnsRedirected;
}

export const DNS_VERDICT_TONE: Record<DnsVerdict, CardTone> = { clean: "good", catch_all: "warn", redirected: "bad" };

// "Network name (Country)", the country part only when it is known. The network's own name is
// set apart, so that in a right-to-left sentence the pair reads name first, then country.
export function egressName(egress: Egress, language: string): string {
  const network = egress.network ?? "";
  return egress.country ? `${isolate(network)} (${regionName(egress.country, language)})` : network;
}

export interface ResolverChip {
  text: string;
  tone: CardTone | "neutral";
}

export function resolverChips(report: InterceptionReport, table: SiblingTable, language: string): ResolverChip[] {
  const chips: ResolverChip[] = [];
  for (const entry of report.servers ?? []) {
    const server = entry.server ?? {};
    const address = server.address ?? "";
    const identity = entry.identity ?? "unknown";
    if (entry.egress?.network && server.kind !== "public" && identity === "unknown") {
      const network = egressName(entry.egress, language);
      const text = formatText(server.kind === "router" ? table.dnsRouterVia : table.dnsDeviceVia, { address, network });
      chips.push({ text, tone: "neutral" });
    } else if (identity !== "unknown") {
      const tone: CardTone | "neutral" = identity === "genuine" ? "good" : identity === "impostor" ? "bad" : identity === "no_answer" ? "warn" : "neutral";
      chips.push({ text: `${address} · ${table.identity[identity as IdentityCode] ?? identity}`, tone });
    }
  }
  return chips;
}
