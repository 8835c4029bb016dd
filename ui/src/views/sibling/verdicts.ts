// What a site's verdict means on screen: its class (open, blocked, other), tone, explanation
// and the raw report shown on opening its row.
import type { SiblingTable, VerdictCode } from "../../i18n/sibling/table";
import { pageLocale } from "../../format/format";
import type { CheckRun, SiteReport } from "../../bridge/types";
import { formatText } from "../../i18n/dashboard-texts";

export const BLOCKED_VERDICTS: ReadonlySet<string> = new Set([
  "dns_poisoned", "dns_failed", "ip_blocked", "tls_blocked", "tls_intercepted", "dns_and_connection_blocked", "http_failed",
]);

// Sites on these countries' networks often refuse visitors from abroad.
const HOME_ONLY_COUNTRIES: ReadonlySet<string> = new Set(["IR", "CN", "RU", "TM"]);

export type VerdictClass = "open" | "blocked" | "other";
export type ResultTone = "good" | "warn" | "bad" | "muted" | "faint";

// The parts of a result that decide how it is counted and labelled.
export type JudgedResult = Pick<SiteReport, "verdict" | "worksWithOtherDns" | "address" | "doh" | "otherDns">;

// Whether anything besides the system resolver showed that the name exists: the site opened, an
// address was found to try, encrypted DNS gave an address, or a public resolver answered with
// one (even a private one: then it was faked there too). Without that, a name the system resolver
// cannot place may be misspelt or a name of the local network; calling it blocked would claim more
// than was seen.
export function nameSeenElsewhere(result: JudgedResult): boolean {
  if (result.worksWithOtherDns || result.address) return true;
  const doh = result.doh;
  if (doh?.ok && doh.via !== "literal" && (doh.addresses ?? []).length > 0) return true;
  return (result.otherDns ?? []).some((other) =>
    other.server?.kind === "public" && (other.answer === "ok" || other.answer === "fake") && (other.addresses ?? []).length > 0);
}

// A DNS verdict that rests on the system resolver alone: it stays the record's verdict, but is
// shown as what is known and not counted as blocked.
export function isUnconfirmedDns(result: JudgedResult): boolean {
  return (result.verdict === "dns_failed" || result.verdict === "dns_poisoned") && !nameSeenElsewhere(result);
}

export function verdictClass(result: JudgedResult): VerdictClass {
  if (result.verdict === "ok") return "open";
  return BLOCKED_VERDICTS.has(result.verdict) && !isUnconfirmedDns(result) ? "blocked" : "other";
}

export function countResults(results: readonly JudgedResult[]): Record<VerdictClass, number> {
  const counts = { open: 0, blocked: 0, other: 0 };
  for (const result of results) counts[verdictClass(result)] += 1;
  return counts;
}

// The short label of a result: its verdict's, or what is known when the DNS verdict is unconfirmed.
export function resultLabel(result: JudgedResult, table: SiblingTable): string {
  if (isUnconfirmedDns(result)) return table.verdictUnconfirmed[result.verdict as "dns_failed" | "dns_poisoned"];
  return table.verdict[result.verdict as VerdictCode] ?? result.verdict;
}

// The country whose network the blocked site sits on, when the site probably turns away visitors
// from outside that country rather than being filtered here.
export function homeOnlyCountry(result: SiteReport, run: Pick<CheckRun, "network">): string | null {
  if (verdictClass(result) !== "blocked") return null;
  const far = result.addressNetwork?.country;
  const here = run.network?.country;
  if (!far || !here || far === here || !HOME_ONLY_COUNTRIES.has(far)) return null;
  return far;
}

export function resultTone(result: SiteReport | undefined, homeOnly: boolean): ResultTone {
  if (!result) return "faint";
  if (result.verdict === "ok") return "good";
  if (verdictClass(result) === "blocked") return homeOnly ? "warn" : "bad";
  if (result.verdict === "not_found" || result.verdict === "site_misconfigured" || isUnconfirmedDns(result)) return "muted";
  return "warn";
}

// The address of a public resolver that gave the real answer, when the site opens with another DNS.
export function otherDnsAddress(result: SiteReport): string | null {
  const entry = result.otherDns?.find((other) => other.server?.kind === "public" && other.answer === "ok");
  return entry?.server?.address ?? null;
}

// Region names in the panel's language; the code itself where the platform has none.
// One region namer per language: making one costs far more than asking it, and a run of many
// sites asks for every row.
const regionNamers = new Map<string, Intl.DisplayNames | null>();

export function regionName(code: string, language: string): string {
  let namer = regionNamers.get(language);
  if (namer === undefined) {
    try {
      namer = new Intl.DisplayNames([pageLocale(language)], { type: "region" });
    } catch {
      namer = null;
    }
    regionNamers.set(language, namer);
  }
  try {
    return namer?.of(code) ?? code;
  } catch {
    return code;
  }
}

export function explainResult(result: SiteReport, run: Pick<CheckRun, "network">, table: SiblingTable, language: string): string {
  const texts = table.explain;
  const home = homeOnlyCountry(result, run);
  if (home && ["ip_blocked", "tls_blocked", "http_failed"].includes(result.verdict)) {
    return formatText(texts.homeOnly, { country: regionName(home, language), network: result.addressNetwork?.name ?? "" });
  }
  const dnsTail = () => {
    if (!result.worksWithOtherDns) return "";
    const address = otherDnsAddress(result);
    return address ? formatText(texts.dnsTailWith, { address }) : texts.dnsTail;
  };
  const systemAddresses = (result.systemDns?.addresses ?? []).join(", ");
  switch (result.verdict) {
    case "ok": {
      const load = String(result.loadMs ?? result.ms ?? "");
      return formatText(result.dnsSlow ? texts.okDnsSlow : texts.ok, { load });
    }
    case "dns_poisoned":
      if (isUnconfirmedDns(result)) return formatText(texts.dnsPoisonedUnconfirmed, { addresses: systemAddresses });
      return formatText(texts.dnsPoisoned, { addresses: systemAddresses }) + dnsTail();
    case "dns_failed":
      if (isUnconfirmedDns(result)) return texts.dnsFailedUnconfirmed;
      return texts.dnsFailed + dnsTail();
    case "not_found":
      return texts.notFound;
    case "ip_blocked":
      return texts.ipBlocked;
    case "tls_blocked":
      return texts.tlsBlocked;
    case "tls_intercepted":
      return texts.tlsIntercepted;
    case "site_misconfigured":
      return texts.siteMisconfigured;
    case "dns_and_connection_blocked":
      return formatText(texts.dnsAndConnectionBlocked, { addresses: systemAddresses });
    case "certificate_expired":
      return texts.certificateExpired;
    case "server_refused":
      if (result.http?.hint === "vpn") return texts.serverRefusedVpn;
      if (result.http?.hint === "region") return texts.serverRefusedRegion;
      return result.http?.status == null ? texts.serverRefusedNoStatus : formatText(texts.serverRefused, { status: String(result.http.status) });
    case "http_failed":
      return texts.httpFailed;
    default:
      return "";
  }
}

// The engineering view of one result, a line per step.
export function rawReport(result: SiteReport): string[] {
  const lines: string[] = [];
  const system = result.systemDns;
  if (system) {
    const answer = system.ok ? (system.addresses ?? []).join(", ") : `FAIL ${system.error ?? ""}`;
    lines.push(`DNS (system): ${answer}${system.bogus ? "  FAKE" : ""} (${system.ms ?? ""} ms)`);
  }
  const doh = result.doh;
  if (doh) {
    const addresses = doh.addresses ?? [];
    const answer = !doh.ok ? `FAIL ${doh.error ?? ""}` : addresses.length > 0 ? addresses.join(", ") : "no address";
    lines.push(`DNS (secure): ${answer}${doh.via ? ` via ${doh.via}` : ""}`);
  }
  for (const other of result.otherDns ?? []) {
    lines.push(`DNS ${other.server?.name ?? ""} ${other.server?.address ?? ""}: ${other.answer ?? ""} ${(other.addresses ?? []).join(", ")}`);
  }
  if (result.address) lines.push(`Address: ${result.address}`);
  const network = result.addressNetwork;
  if (network) lines.push(`Network: AS${network.asn ?? ""} ${network.name ?? ""} (${network.country ?? ""})`);
  const step = (step: { ok?: boolean; error?: string | null }) => (step.ok ? "ok" : `FAIL ${step.error ?? ""}`);
  if (result.tcp) lines.push(`TCP 443: ${step(result.tcp)} (${result.tcp.ms ?? ""} ms)`);
  if (result.tls) {
    const certificate = result.tls.certificate ? ` certificate=${result.tls.certificate}` : "";
    lines.push(`TLS: ${step(result.tls)}${result.tls.ok ? "" : certificate} (${result.tls.ms ?? ""} ms)`);
  }
  const http = result.http;
  if (http) {
    const answer = http.status != null ? `HTTP ${http.status}` : `FAIL ${http.error ?? ""}`;
    lines.push(`HTTPS: ${answer}${http.hint ? ` hint=${http.hint}` : ""} (${http.ms ?? ""} ms)`);
  }
  return lines;
}
