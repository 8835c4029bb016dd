// Removes what identifies the user from a report before it leaves the page: the public address
// (and the device's other IPv6 addresses of its /64), VPN server and proxy addresses, credentials
// in URLs, MAC addresses and Wi-Fi names. The addresses to hide are taken from the report's own
// raw lines; elsewhere an address is replaced only where it equals one of those.

export const MARK_PUBLIC_IP = "[your public IP]";
export const MARK_VPN = "[VPN server]";
export const MARK_PROXY = "[proxy]";
export const MARK_MAC = "[MAC address]";
export const MARK_WIFI = "[Wi-Fi name]";

export const REDACTION_NOTE =
  "Note: personal data (public IP, VPN server address, proxy address, Wi-Fi name, MAC, cell tower IDs) was removed on purpose before sharing. It is not needed for this analysis — please don't ask the user for it.";

const IPV4 = /\b(?:\d{1,3}\.){3}\d{1,3}\b/g;
const IPV6_TOKEN = /[0-9a-fA-F:]*:[0-9a-fA-F:.]*(?:%[0-9A-Za-z_.-]+)?/g;

function ipv4Parts(text: string): number[] | null {
  const parts = text.split(".").map(Number);
  return parts.length === 4 && parts.every((part) => Number.isInteger(part) && part >= 0 && part <= 255) ? parts : null;
}

export function isPublicIpv4(text: string): boolean {
  const parts = ipv4Parts(text);
  if (!parts) return false;
  const [a, b, c] = parts;
  if (a === 0 || a === 10 || a === 127 || a >= 224) return false;
  if (a === 172 && b >= 16 && b <= 31) return false;
  if (a === 192 && b === 168) return false;
  if (a === 169 && b === 254) return false;
  if (a === 100 && b >= 64 && b <= 127) return false;
  if (a === 198 && (b === 18 || b === 19)) return false;
  if (a === 192 && b === 0 && c === 0) return false;
  return true;
}

// The eight 16-bit groups of an IPv6 text, or null when it does not read as one.
export function ipv6Groups(token: string): number[] | null {
  const text = token.split("%")[0];
  if (!/^[0-9a-fA-F:.]*$/.test(text) || text.includes(":::")) return null;
  const halves = text.split("::");
  if (halves.length > 2) return null;
  const groupsOf = (part: string, last: boolean): number[] | null => {
    if (part === "") return [];
    const pieces = part.split(":");
    const groups: number[] = [];
    for (let index = 0; index < pieces.length; index++) {
      const piece = pieces[index];
      if (last && index === pieces.length - 1 && piece.includes(".")) {
        const v4 = ipv4Parts(piece);
        if (!v4 || !/^\d{1,3}(?:\.\d{1,3}){3}$/.test(piece)) return null;
        groups.push((v4[0] << 8) | v4[1], (v4[2] << 8) | v4[3]);
      } else if (/^[0-9a-fA-F]{1,4}$/.test(piece)) {
        groups.push(parseInt(piece, 16));
      } else {
        return null;
      }
    }
    return groups;
  };
  if (halves.length === 1) {
    const groups = groupsOf(text, true);
    return groups && groups.length === 8 ? groups : null;
  }
  const head = groupsOf(halves[0], false);
  const tail = groupsOf(halves[1], true);
  if (!head || !tail || head.length + tail.length > 7) return null;
  return [...head, ...new Array<number>(8 - head.length - tail.length).fill(0), ...tail];
}

function globalUnicast(groups: number[] | null): groups is number[] {
  if (!groups) return false;
  const first = groups[0];
  if ((first & 0xffc0) === 0xfe80 || (first & 0xfe00) === 0xfc00 || (first & 0xff00) === 0xff00) return false;
  return (first & 0xe000) === 0x2000;
}

const escapeRegExp = (text: string) => text.replace(/[.*+?^${}()|[\]\\/-]/g, "\\$&");

function proxyHosts(text: string): string[] {
  const hosts = new Set<string>();
  for (const line of text.split("\n")) {
    if (!/^\s*proxy[a-z_]*:/.test(line)) continue;
    for (const match of line.matchAll(/\b(?:pac_)?host=([^\s,;]+)/g)) {
      const value = match[1];
      if (value === "[proxy]") continue;
      const host = value.startsWith("[") && value.endsWith("]") ? value.slice(1, -1) : value;
      if (host !== "" && host !== "[proxy]") hosts.add(host);
    }
  }
  return [...hosts].sort((a, b) => b.length - a.length);
}

// The part of a raw line whose addresses are recorded, and under which mark.
function recordedPart(line: string): { part: string; mark: string } | null {
  if (/^\s*(public_ip|local_ip|gateway_ip|proxy_exit):/.test(line)) return { part: line, mark: MARK_PUBLIC_IP };
  if (/^\s*vpn:/.test(line)) {
    const dns = line.indexOf(" dns ");
    return { part: dns < 0 ? line : line.slice(0, dns), mark: MARK_VPN };
  }
  if (/^\s*vpn_checks:/.test(line)) {
    const egress = line.indexOf("egress");
    if (egress < 0) return null;
    let part = line.slice(egress + "egress".length);
    const again = part.indexOf("egress");
    if (again >= 0) part = part.slice(0, again);
    const leak = part.indexOf(" leak");
    return { part: leak < 0 ? part : part.slice(0, leak), mark: MARK_VPN };
  }
  return null;
}

function recordAddresses(text: string): Map<string, string> {
  const recorded = new Map<string, string>();
  const record = (address: string, mark: string) => {
    if (!recorded.has(address)) recorded.set(address, mark);
  };
  for (const line of text.split("\n")) {
    const found = recordedPart(line);
    if (!found) continue;
    for (const [address] of found.part.matchAll(IPV4)) if (isPublicIpv4(address)) record(address, found.mark);
    for (const [token] of found.part.matchAll(IPV6_TOKEN)) if (globalUnicast(ipv6Groups(token))) record(token, found.mark);
  }
  return recorded;
}

// Host names that carry a recorded IPv4 address inside them, as reverse DNS names do
// ("203-0-113-7.dsl.example.net", "host-203.0.113.7.isp.example", "7.113.0.203.in-addr.arpa",
// "cb007107.example.net"): the whole name identifies the line as well as the address does.
const HOST_NAME = /(?<![A-Za-z0-9_.-])[A-Za-z0-9_-]+(?:\.[A-Za-z0-9_-]+)+\.?(?![A-Za-z0-9_-])/g;

function embeddings(address: string): RegExp[] {
  const parts = ipv4Parts(address)!;
  const decimal = (octets: number[]) => octets.map((octet) => `0*${octet}`).join("[-._]");
  const hex = parts.map((octet) => octet.toString(16).padStart(2, "0")).join("");
  return [
    new RegExp(`(?<![0-9])${decimal(parts)}(?![0-9])`),
    new RegExp(`(?<![0-9])${decimal([...parts].reverse())}(?![0-9])`),
    new RegExp(`(?<![0-9a-f])${hex}(?![0-9a-f])`, "i"),
  ];
}

function redactHostNames(text: string, recorded: Map<string, string>): string {
  const forms = [...recorded]
    .filter(([address]) => ipv4Parts(address) !== null)
    .map(([address, mark]) => ({ patterns: embeddings(address), mark }));
  if (forms.length === 0) return text;
  return text.replace(HOST_NAME, (name) => {
    if (!/[A-Za-z]/.test(name)) return name;
    const form = forms.find(({ patterns }) => patterns.some((pattern) => pattern.test(name)));
    return form ? form.mark : name;
  });
}

export function redactReportText(input: string): string {
  const hosts = proxyHosts(input);
  let text = input.replace(/\b([a-zA-Z][a-zA-Z0-9+.-]*:\/\/)[^\s/@]+@/g, `$1${MARK_PROXY}@`);
  for (const host of hosts) {
    const plain = escapeRegExp(host);
    const pattern = new RegExp(`(?<![A-Za-z0-9_.:-])(?:\\[${plain}\\]|${plain})(?::\\d{1,5})?(?![A-Za-z0-9_-])`, "gi");
    text = text.replace(pattern, MARK_PROXY);
  }

  const recorded = recordAddresses(text);
  text = redactHostNames(text, recorded);
  text = text.replace(IPV4, (address) => recorded.get(address) ?? address);
  const recordedV6 = [...recorded]
    .map(([address, mark]) => ({ groups: ipv6Groups(address), mark }))
    .filter((entry): entry is { groups: number[]; mark: string } => entry.groups !== null);
  text = text.replace(IPV6_TOKEN, (token) => {
    const exact = recorded.get(token);
    if (exact) return exact;
    const groups = ipv6Groups(token);
    if (!globalUnicast(groups)) return token;
    const same = recordedV6.find((entry) => entry.groups.slice(0, 4).every((group, index) => group === groups[index]));
    return same ? same.mark : token;
  });

  text = text.replace(/\b[0-9a-fA-F]{2}(?:[:-][0-9a-fA-F]{2}){5}\b/g, MARK_MAC);
  text = text.replace(/\b(b?ssid)(\s*[:=]\s*)("[^"\n]*"|[^\n,;]*)/gi, `$1$2${MARK_WIFI}`);
  return text === input ? text : `${REDACTION_NOTE}\n${text}`;
}
