// The port scan's page logic: presets, the order and choice of shown findings, the warning about
// unencrypted services and the texts of one finding.
import { toolsText } from "../../../i18n/tools-texts";
import { formatDuration } from "../shared/text";
import type { PortFinding } from "../../../bridge";
export type { PortFinding };

export const PRESETS = [
  { id: "common", label: "psPresetCommon" },
  { id: "web", label: "psPresetWeb" },
  { id: "mail", label: "psPresetMail" },
  { id: "remote", label: "psPresetRemote" },
  { id: "database", label: "psPresetDatabase" },
  { id: "router", label: "psPresetRouter" },
  { id: "custom", label: "psPresetCustom" },
] as const;

export interface ScanSummary {
  open: number;
  closed: number;
  filtered: number;
  cancelled: boolean;
  aborted: boolean;
}

const SERVICE_NAMES: Record<string, string> = {
  ssh: "SSH", ftp: "FTP", smtp: "SMTP", pop3: "POP3", imap: "IMAP", redis: "Redis", mysql: "MySQL", http: "HTTP",
  https: "HTTPS", tls: "TLS", telnet: "Telnet", vnc: "VNC", dns: "DNS", smb: "SMB", rdp: "RDP", postgres: "PostgreSQL",
  mssql: "SQL Server", oracle: "Oracle", mongodb: "MongoDB", elasticsearch: "Elasticsearch", upnp: "UPnP",
  tr069: "TR-069", winbox: "Winbox", sip: "SIP", proxy: "Proxy", printer: "Printer", nfs: "NFS", rpc: "RPC", pptp: "PPTP",
};

export function serviceName(id: string): string {
  return Object.hasOwn(SERVICE_NAMES, id) ? SERVICE_NAMES[id] : id;
}

const STATE_ORDER: Record<string, number> = { open: 0, filtered: 1, closed: 2 };

export function sortFindings(findings: PortFinding[]): PortFinding[] {
  return [...findings].sort((a, b) => (STATE_ORDER[a.state] ?? 3) - (STATE_ORDER[b.state] ?? 3) || a.port - b.port);
}

// Small scans list every port; larger ones only open ports unless the switch is on.
export const LIST_ALL_UP_TO = 32;

export function shownFindings(sorted: PortFinding[], total: number, showAll: boolean): PortFinding[] {
  if (showAll || (total >= 1 && total <= LIST_ALL_UP_TO)) return sorted;
  return sorted.filter((finding) => finding.state === "open");
}

export function offersShowAll(total: number): boolean {
  return total > LIST_ALL_UP_TO;
}

function privateIpv4(host: string): boolean {
  const match = /^(\d{1,3})\.(\d{1,3})\.(\d{1,3})\.(\d{1,3})$/.exec(host);
  if (!match) return false;
  const parts = match.slice(1).map(Number);
  if (parts.some((part) => part > 255)) return false;
  const [a, b] = parts;
  return a === 10 || (a === 172 && b >= 16 && b <= 31) || (a === 192 && b === 168) || (a === 169 && b === 254);
}

export function unencryptedWarning(host: string, findings: PortFinding[]): string | null {
  if (!privateIpv4(host)) return null;
  const open = new Set(findings.filter((finding) => finding.state === "open").map((finding) => finding.port));
  const services = [open.has(21) ? "FTP" : null, open.has(23) ? "Telnet" : null].filter(Boolean);
  return services.length ? toolsText("psUnencrypted", { services: services.join(", ") }) : null;
}

export interface FindingTexts {
  title: string;
  details: string[];
  guess: boolean;
  state: string;
}

export function findingTexts(finding: PortFinding): FindingTexts {
  const open = finding.state === "open";
  let title = toolsText("portN", { port: finding.port });
  if (open && finding.service) title += ` ${serviceName(finding.service)}${finding.byBanner ? "" : " ?"}`;
  const details: string[] = [];
  if (finding.banner) details.push(finding.banner);
  if (finding.httpStatus !== null && finding.httpStatus !== undefined) {
    const line = toolsText("psHttpLine", { status: finding.httpStatus });
    details.push(finding.httpServer ? `${line} · ${finding.httpServer}` : line);
  }
  if (finding.tls) details.push(finding.tlsName ? toolsText("psTlsLine", { protocol: finding.tls, name: finding.tlsName }) : finding.tls);
  let state = toolsText(finding.state === "open" ? "psOpen" : finding.state === "filtered" ? "psFiltered" : "psClosed");
  if (open && typeof finding.ms === "number") state += ` · ${formatDuration(finding.ms)}`;
  return { title, details, guess: open && !!finding.service && !finding.byBanner, state };
}

export function scanErrorText(code: string): string {
  switch (code) {
    case "no_ports":
      return toolsText("psErrNoPorts");
    case "bad_ports":
      return toolsText("psErrBadPorts");
    case "too_many_ports":
      return toolsText("psErrTooMany");
    default:
      return toolsText("psErrResolve");
  }
}
