// The registration lookup's page logic: rows of a registry answer, its copied text and error texts.
import { formatDate } from "../../../format/format";
import { toolsText } from "../../../i18n/tools-texts";
import type { NetInfo, RdapOffline, RdapReport } from "../../../bridge";
export type { NetInfo, RdapOffline, RdapReport };

export interface Row {
  label: string;
  value: string;
  // Written left to right whatever the language (names, addresses, handles).
  asWritten: boolean;
}

const lines = (list: string[] | null | undefined) => (list ?? []).join("\n");
const dateText = (value: string | null) => (value ? formatDate(value) : "");

export function offlineRows(net: NetInfo): Row[] {
  return [
    { label: "AS", value: typeof net.asn === "number" ? `AS${net.asn}` : "", asWritten: true },
    { label: toolsText("whoisOrg"), value: net.name ?? "", asWritten: true },
    { label: toolsText("whoisCountry"), value: net.country ?? "", asWritten: true },
  ].filter((row) => row.value !== "");
}

function asnRange(start: number | null, end: number | null): string {
  if (typeof start !== "number") return "";
  if (typeof end !== "number" || end === start) return `AS${start}`;
  return `AS${start} - AS${end}`;
}

export function reportRows(report: RdapReport): Row[] {
  const rows: Row[] = [];
  const add = (key: string, value: string | null | undefined, asWritten = false) =>
    rows.push({ label: key.startsWith("whois") ? toolsText(key) : key, value: value ?? "", asWritten });
  const { kind } = report;
  add("whoisName", report.name, true);
  if (kind === "domain") {
    add("whoisRegistrar", report.registrar);
    add("whoisCreated", dateText(report.created));
    add("whoisUpdated", dateText(report.updated));
    add("whoisExpires", dateText(report.expires));
    add("whoisStatus", lines(report.status));
    add("whoisNameservers", lines(report.nameservers), true);
    if (report.dnssec !== null && report.dnssec !== undefined) {
      add("whoisDnssec", toolsText(report.dnssec ? "whoisDnssecYes" : "whoisDnssecNo"));
    }
  }
  if (kind === "ip") {
    add("whoisRange", report.rangeStart ? `${report.rangeStart} - ${report.rangeEnd ?? ""}` : "", true);
    add("CIDR", lines(report.cidrs), true);
    add("whoisType", report.ipType, true);
  }
  if (kind === "asn") add("whoisAsnRange", asnRange(report.asnStart, report.asnEnd), true);
  if (kind === "ip" || kind === "asn") {
    add("whoisOrg", report.org, true);
    add("whoisCountry", report.country, true);
  }
  if (kind === "ip") add("whoisCreated", dateText(report.created));
  if (kind === "ip" || kind === "asn") add("whoisHandle", report.handle, true);
  add("whoisAbuse", report.abuseEmail, true);
  add("whoisRegistry", report.registry, true);
  return rows.filter((row) => row.value !== "");
}

export function copiedText(rows: Row[]): string {
  return rows.map((row) => `${row.label}: ${row.value}`).join("\n");
}

export function whoisErrorText(code: string, httpStatus: number | null): string {
  switch (code) {
    case "bad_input":
      return toolsText("whoisErrBad");
    case "not_found":
      return toolsText("whoisErrNotFound");
    case "rate_limited":
      return toolsText("whoisErrRate");
    case "http_error":
      return toolsText("whoisErrHttp", { status: httpStatus ?? 0 });
    case "bad_response":
      return toolsText("whoisErrBadResponse");
    default:
      return toolsText("whoisErrNetwork");
  }
}
