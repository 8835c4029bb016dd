// The DNS inspector's page logic: the queries it builds, the copied text of an answer, and how a
// comparison is judged on screen.
import { toolsText } from "../../../i18n/tools-texts";
import type { Tone } from "../../../theme/tones";
import type { AddressInfo, Comparison, DnsFlags, DnsRecord, InspectQuery, InspectResult } from "../../../bridge";
import { formatOneDecimal } from "../../../format/format";
export type { AddressInfo, Comparison, DnsFlags, DnsRecord, InspectQuery, InspectResult };

export const RECORD_TYPES = ["A", "AAAA", "MX", "TXT", "NS", "SOA", "CNAME", "CAA", "SRV", "PTR", "DS", "DNSKEY"] as const;
export const PRESET_SERVERS = ["1.1.1.1", "8.8.8.8", "9.9.9.9", "208.67.222.222"] as const;
export const COMPARE_SERVERS = ["1.1.1.1", "8.8.8.8", "9.9.9.9"] as const;
export const CUSTOM = "custom";
export const TRANSPORTS = [
  { id: "udp", label: "UDP" },
  { id: "tcp", label: "TCP" },
  { id: "dot", label: "DoT" },
  { id: "doh", label: "DoH" },
] as const;
export type Transport = (typeof TRANSPORTS)[number]["id"];

export interface QueryForm {
  name: string;
  recordType: string;
  transport: Transport;
  rd: boolean;
  dnssec: boolean;
}

// The query as it was asked, shown with its answer.
export interface ShownQuery {
  name: string;
  recordType: string;
  dnssec: boolean;
}

export function buildQuery(form: QueryForm, server: string): InspectQuery {
  return {
    name: form.name,
    recordType: form.recordType,
    server,
    transport: form.transport,
    rd: form.rd,
    dnssec: form.dnssec,
    timeoutMs: 4000,
    label: server,
  };
}

// The server of a single query: the custom text when "Custom" is chosen, else the preset.
export function chosenServer(choice: string, customText: string): string {
  return choice === CUSTOM ? customText.trim() : choice;
}

export function comparisonServers(choice: string, customText: string): string[] {
  const servers: string[] = [...COMPARE_SERVERS];
  if (choice === CUSTOM && customText.trim() !== "") servers.push(customText.trim());
  return servers;
}

export function rcodeTone(rcode: string): Tone {
  if (rcode === "NOERROR") return "good";
  if (rcode === "NXDOMAIN") return "warn";
  return "bad";
}

const SHOWN_FLAGS = ["aa", "tc", "rd", "ra", "ad", "cd"] as const;
const COPIED_FLAGS = ["qr", "aa", "tc", "rd", "ra", "ad", "cd"] as const;

// The flag badges: the set flags other than qr, in header order.
export function shownFlags(flags: DnsFlags): string[] {
  return SHOWN_FLAGS.filter((flag) => flags[flag]);
}

export const oneDecimal = (value: number): string => formatOneDecimal(value, "0.0");

export function dnsErrorText(code: string, detail: string | null): string {
  switch (code) {
    case "timeout":
      return toolsText("dnsErrTimeout");
    case "connect_failed":
      return toolsText("dnsErrConnect");
    case "tls_failed":
      return toolsText("dnsErrTls");
    case "http_status": {
      const number = Number.parseInt(detail ?? "", 10);
      return toolsText("dnsErrHttp", { code: Number.isFinite(number) ? number : 0 });
    }
    case "bad_response":
      return toolsText("dnsErrBadResponse");
    case "bad_name":
      return toolsText("dnsErrBadName");
    case "bad_server":
      return toolsText("dnsErrBadServer");
    default:
      return toolsText("dnsErrIo");
  }
}

// One result as a command-line DNS client prints it.
export function copiedText(result: InspectResult, shown: ShownQuery): string {
  const lines = [`; Vessa DNS inspector: ${shown.name} ${shown.recordType} @${result.server} (${result.transport})`];
  if (result.error) {
    lines.push(`;; error: ${result.error}${result.detail ? ` (${result.detail})` : ""}`);
    return lines.join("\n");
  }
  const set = COPIED_FLAGS.filter((flag) => result.flags?.[flag]).join(" ");
  lines.push(
    `;; status: ${result.rcode}, flags: ${set}; ANSWER: ${result.answers.length}, ` +
      `AUTHORITY: ${result.authority.length}, ADDITIONAL: ${result.additional.length}`,
  );
  const sections: [string, DnsRecord[]][] = [
    ["ANSWER", result.answers],
    ["AUTHORITY", result.authority],
    ["ADDITIONAL", result.additional],
  ];
  for (const [title, records] of sections) {
    if (records.length === 0) continue;
    lines.push("", `;; ${title} SECTION:`);
    for (const record of records) lines.push([record.name, record.ttl, "IN", record.recordType, record.data].join("\t"));
  }
  lines.push("", `;; Query time: ${oneDecimal(result.queryMs)} ms`, `;; MSG SIZE  rcvd: ${result.sizeBytes}`);
  return lines.join("\n");
}

export function comparisonCopiedText(comparison: Comparison, shown: ShownQuery): string {
  return comparison.results.map((result) => copiedText(result, shown)).join("\n\n");
}

export function disagrees(comparison: Comparison): boolean {
  return comparison.groups.length > 1;
}

// The first of the longest groups.
export function biggestGroup(groups: number[][]): number[] {
  let best: number[] = [];
  for (const group of groups) if (group.length > best.length) best = group;
  return best;
}

// Positions of the results marked "Differs".
export function oddResults(comparison: Comparison): Set<number> {
  const odd = new Set<number>();
  if (!disagrees(comparison) || comparison.analysis.verdict === "same_org") return odd;
  const biggest = new Set(biggestGroup(comparison.groups));
  comparison.results.forEach((result, index) => {
    if (!result.error && !biggest.has(index)) odd.add(index);
  });
  return odd;
}

export function comparisonVerdict(comparison: Comparison): { tone: Tone; text: string } {
  if (!disagrees(comparison)) return { tone: "good", text: toolsText("dnsCmpSame") };
  const { verdict, org, bogonIp } = comparison.analysis;
  switch (verdict) {
    case "same_org":
      return { tone: "good", text: toolsText("dnsCmpSameOrg", { org: org ?? "" }) };
    case "bogon":
      return { tone: "bad", text: toolsText("dnsCmpBogon", { ip: bogonIp ?? "" }) };
    case "different_org":
      return { tone: "bad", text: toolsText("dnsCmpDiffOrg") };
    default:
      return { tone: "warn", text: toolsText("dnsCmpDiffer") };
  }
}

// The third line of an answer record in a comparison: who owns the address.
export function addressNote(data: string, ips: AddressInfo[]): { tone: "bad" | "faint"; text: string } | null {
  const info = ips.find((entry) => entry.ip === data.trim());
  if (!info) return null;
  if (info.kind !== "public") return { tone: "bad", text: toolsText("dnsIpPrivate") };
  if (info.asn === null || info.asn === undefined) return null;
  let text = `AS${info.asn}`;
  if (info.asName) text += ` ${info.asName}`;
  if (info.country) text += ` · ${info.country}`;
  return { tone: "faint", text };
}
