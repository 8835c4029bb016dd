// The community view's reading of the aggregate answer: networks with their sites in order, the
// summary numbers and each site's most common verdict.
import type { ExplorerShape } from "../../../bridge/sibling";

export interface AggregateCountry {
  country: string;
  reports: number;
  networks: number;
  sites: number;
}

export interface AggregateGroup {
  country: string;
  asn: number | null;
  network: string | null;
  site: string;
  blocked: number;
  reports: number;
  verdicts: Record<string, number>;
}

export interface Aggregate {
  minReports: number;
  countries: AggregateCountry[];
  groups: AggregateGroup[];
}

const text = (value: unknown) => (typeof value === "string" ? value : "");
const count = (value: unknown) => (typeof value === "number" && Number.isFinite(value) ? value : 0);
const record = (value: unknown): Record<string, unknown> =>
  typeof value === "object" && value !== null && !Array.isArray(value) ? (value as Record<string, unknown>) : {};

// Entries of the wrong shape read as empty fields; country codes are compared upper-cased.
export function readAggregate(answer: ExplorerShape): Aggregate {
  return {
    minReports: answer.minReports,
    countries: answer.countries.map((entry) => {
      const fields = record(entry);
      return { country: text(fields.country).toUpperCase(), reports: count(fields.reports), networks: count(fields.networks), sites: count(fields.sites) };
    }),
    groups: answer.groups.map((entry) => {
      const fields = record(entry);
      const verdicts: Record<string, number> = {};
      for (const [verdict, n] of Object.entries(record(fields.verdicts))) verdicts[verdict] = count(n);
      return {
        country: text(fields.country).toUpperCase(),
        asn: typeof fields.asn === "number" ? fields.asn : null,
        network: typeof fields.network === "string" ? fields.network : null,
        site: text(fields.site),
        blocked: count(fields.blocked),
        reports: count(fields.reports),
        verdicts,
      };
    }),
  };
}

export interface NetworkSection {
  asn: number | null;
  name: string | null;
  blocked: number;
  sites: AggregateGroup[];
}

export function shownGroups(aggregate: Aggregate, country: string | null): AggregateGroup[] {
  return country === null ? aggregate.groups : aggregate.groups.filter((group) => group.country === country);
}

const share = (group: AggregateGroup) => (group.reports > 0 ? group.blocked / group.reports : 0);

export function networkSections(groups: AggregateGroup[], locale: string): NetworkSection[] {
  const collator = new Intl.Collator(locale);
  const byKey = new Map<string, NetworkSection>();
  for (const group of groups) {
    const key = JSON.stringify([group.asn, group.network]);
    let section = byKey.get(key);
    if (!section) {
      section = { asn: group.asn, name: group.network, blocked: 0, sites: [] };
      byKey.set(key, section);
    }
    section.blocked += group.blocked;
    section.sites.push(group);
  }
  const sections = [...byKey.values()];
  for (const section of sections) {
    section.sites.sort((a, b) => b.blocked - a.blocked || share(b) - share(a) || collator.compare(a.site, b.site));
  }
  return sections.sort((a, b) => b.blocked - a.blocked || collator.compare(a.name ?? "", b.name ?? ""));
}

export function summaryNumbers(aggregate: Aggregate, country: string | null, groups: AggregateGroup[], sections: NetworkSection[]) {
  const entry = country === null ? undefined : aggregate.countries.find((candidate) => candidate.country === country);
  if (entry) return { reports: entry.reports, networks: entry.networks, sites: entry.sites };
  return {
    reports: groups.reduce((sum, group) => sum + group.reports, 0),
    networks: sections.length,
    sites: new Set(groups.map((group) => group.site)).size,
  };
}

// The verdict counted most often; at a tie a verdict other than ok wins over ok.
export function mostCommonVerdict(verdicts: Record<string, number>): string | null {
  let best: string | null = null;
  for (const [verdict, n] of Object.entries(verdicts)) {
    if (best === null) {
      best = verdict;
      continue;
    }
    const top = verdicts[best];
    if (n > top || (n === top && best === "ok" && verdict !== "ok")) best = verdict;
  }
  return best;
}

export const BLOCKED_VERDICTS = [
  "dns_poisoned", "dns_failed", "ip_blocked", "tls_blocked", "tls_intercepted", "dns_and_connection_blocked", "http_failed",
];

export type VerdictTone = "good" | "bad" | "muted" | "warn" | "faint";

export function verdictTone(verdict: string | null): VerdictTone {
  if (verdict === null) return "faint";
  if (verdict === "ok") return "good";
  if (BLOCKED_VERDICTS.includes(verdict)) return "bad";
  if (verdict === "not_found" || verdict === "site_misconfigured") return "muted";
  return "warn";
}

// A region's name in the panel language, or the code itself.
export function countryName(code: string, language: string): string {
  try {
    return new Intl.DisplayNames([language], { type: "region" }).of(code) ?? code;
  } catch {
    return code;
  }
}
