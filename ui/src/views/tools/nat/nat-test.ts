// The NAT and IPv6 tests' page logic: the address values, the NAT headline and notes, and the
// IPv6 rows.
import { toolsText } from "../../../i18n/tools-texts";
import type { Tone } from "../../../theme/tones";
import { formatDuration } from "../shared/text";
import type { IpReport, NatReport } from "../../../bridge";
export type { IpReport, NatReport };

// The text of a test in which no server answered, with why when the native side knows it.
export function natErrorText(report: NatReport): string {
  return report.errorDetail ? `${toolsText("natErrUdp")} (${report.errorDetail})` : toolsText("natErrUdp");
}

// An address with what is known of it, or null for "none".
export function addressValue(address: string | null, ...about: (string | null)[]): string | null {
  if (!address) return null;
  const known = about.filter((part): part is string => typeof part === "string" && part !== "");
  return known.length ? `${address} (${known.join(", ")})` : address;
}

const CONE = new Set(["full_cone", "cone", "restricted_cone", "port_restricted_cone"]);
const KNOWN = new Set([...CONE, "symmetric"]);

export function natHeadline(natType: string | null): { tone: Tone | null; text: string } {
  const type = natType ?? "unknown";
  if (CONE.has(type)) return { tone: "good", text: toolsText("dxNatTypeCone") };
  if (type === "symmetric") return { tone: "warn", text: toolsText("natTypeSymmetric") };
  return { tone: null, text: toolsText("natTypeUnknown") };
}

export function seenAs(ip: string | null, port: number | null): string {
  if (!ip || port === null || port === undefined) return "";
  return ip.includes(":") ? `[${ip}]:${port}` : `${ip}:${port}`;
}

export function filteringText(report: NatReport): string {
  if (!report.rfc5780 || !report.filtering || report.filtering === "unknown") return "";
  if (report.filtering === "independent") return toolsText("natFiltOpen");
  if (report.filtering === "address_dependent") return toolsText("dxNatFiltAddr");
  return toolsText("natFiltPort");
}

// The carrier-grade NAT notes (warn), or the muted all-clear line.
export function cgnatLines(report: NatReport): { notes: string[]; clear: string | null } {
  const notes: string[] = [];
  if (report.mappedCgnat) notes.push(toolsText("natCgnatRange"));
  else if (report.ipDiffers) notes.push(toolsText("natCgnatDiffers"));
  if (report.localCgnat) notes.push(toolsText("dxNatCgnatLocal"));
  const clear = notes.length === 0 && KNOWN.has(report.natType ?? "unknown") ? toolsText("natCgnatNone") : null;
  return { notes, clear };
}

export function serverLabel(host: string): string {
  const colon = host.indexOf(":");
  return colon < 0 ? host : host.slice(0, colon);
}

export function v6Headline(ipv6: string): { tone: Tone | null; text: string } {
  switch (ipv6) {
    case "working":
      return { tone: "good", text: toolsText("natV6Working") };
    case "no_route":
      return { tone: "warn", text: toolsText("dxNatV6NoRoute") };
    case "dns_only":
      return { tone: null, text: toolsText("natV6DnsOnly") };
    default:
      return { tone: null, text: toolsText("natV6None") };
  }
}

export function v6HostText(report: IpReport): string {
  switch (report.v6Endpoint) {
    case "ok":
      return toolsText("natV6HostOk", {
        status: report.v6HttpStatus ?? 0,
        ms: typeof report.v6ConnectMs === "number" ? formatDuration(report.v6ConnectMs) : "",
      });
    case "no_http":
      return toolsText("natV6HostNoHttp");
    case "connect_failed":
      return toolsText("natV6HostConnect");
    case "connect_timeout":
      return toolsText("natV6HostTimeout");
    default:
      return toolsText("natV6HostNoAddr");
  }
}
