// The devices view's page logic: device order and texts, router rows and notes, and the rate and
// byte formats of the router block.
import { toolsText } from "../../../i18n/tools-texts";
import { formatBitRate, formatByteCount, formatDuration } from "../../../format/format";
import type { Device, PortMapping, RouterInfo } from "../../../bridge";
export type { Device, PortMapping, RouterInfo };

export const KINDS: Record<string, string> = {
  router: "router",
  phone: "lanKindPhone",
  computer: "lanKindComputer",
  printer: "lanKindPrinter",
  tv: "lanKindTv",
  speaker: "lanKindSpeaker",
  nas: "lanKindNas",
  camera: "lanKindCamera",
  iot: "lanKindIot",
};

// The kind a device is drawn as: the gateway is always the router.
export function shownKind(device: Pick<Device, "kind" | "isGateway">): string {
  if (device.isGateway) return "router";
  return Object.hasOwn(KINDS, device.kind) ? device.kind : "unknown";
}

export function kindText(kind: string): string {
  return toolsText(Object.hasOwn(KINDS, kind) ? KINDS[kind] : "lanKindUnknown");
}

const SERVICE_NAMES: Record<string, string> = {
  airplay: "AirPlay", raop: "AirPlay audio", googlecast: "Chromecast", ipp: "IPP printing", printer: "LPR printing",
  smb: "SMB", homekit: "HomeKit", hap: "HomeKit", "spotify-connect": "Spotify Connect", "companion-link": "Apple devices",
  "device-info": "Apple devices", workstation: "Workstation", "pdl-datastream": "Raw printing",
};

export function serviceNames(services: string[]): string {
  const names = services.map((service) => (Object.hasOwn(SERVICE_NAMES, service) ? SERVICE_NAMES[service] : service));
  return [...new Set(names)].join(", ");
}

const SOURCES: Record<string, string> = { mdns: "mDNS", netbios: "NetBIOS", ssdp: "UPnP", rdns: "DNS" };

export function sourceName(source: string): string {
  return Object.hasOwn(SOURCES, source) ? SOURCES[source] : source;
}

function addressKey(ip: string): number[] {
  return ip.split(".").map((part) => {
    const number = Number(part);
    return Number.isFinite(number) && part.trim() !== "" ? number : 0;
  });
}

export function sortDevices(devices: Iterable<Device>): Device[] {
  return [...devices].sort((a, b) => {
    const left = addressKey(a.ip);
    const right = addressKey(b.ip);
    for (let i = 0; i < Math.max(left.length, right.length); i++) {
      const difference = (left[i] ?? 0) - (right[i] ?? 0);
      if (difference !== 0) return difference;
    }
    return 0;
  });
}

export function makerText(device: Pick<Device, "vendor" | "model">): string {
  const parts = [device.vendor, device.model !== device.vendor ? device.model : null];
  return parts.filter((part): part is string => !!part).join(" · ");
}

export function responseText(ms: number | null): string {
  return typeof ms === "number" ? formatDuration(ms) : "";
}

export const rateText = formatBitRate;

export const byteText = formatByteCount;

export function uptimeText(seconds: number): string {
  const whole = Math.round(seconds);
  return toolsText("dxUptime", {
    d: Math.floor(whole / 86_400),
    h: Math.floor((whole % 86_400) / 3600),
    m: Math.floor((whole % 3600) / 60),
  });
}

export function routerTitle(info: RouterInfo): { title: string; model: string | null } {
  let title = info.friendlyName || info.modelName || "";
  if (info.manufacturer && !(info.friendlyName ?? "").includes(info.manufacturer)) title += ` · ${info.manufacturer}`;
  const model = info.modelName && info.modelName !== info.friendlyName ? info.modelName : null;
  return { title, model };
}

export interface RouterRow {
  label: string;
  value: string;
  tone?: "good" | "warn";
}

const pair = (down: string | null, up: string | null) =>
  [down === null ? null : `↓ ${down}`, up === null ? null : `↑ ${up}`].filter(Boolean).join("   ");

export function routerRows(info: RouterInfo): RouterRow[] {
  const rows: RouterRow[] = [{ label: toolsText("lanRtExternal"), value: info.externalIp ?? "" }];
  const status = info.status ?? "";
  const connected = status.toLowerCase() === "connected";
  if (status) {
    if (connected) rows.push({ label: toolsText("lanRtStatus"), value: toolsText("lanStatusUp"), tone: "good" });
    else if (status.toLowerCase() === "disconnected") rows.push({ label: toolsText("lanRtStatus"), value: toolsText("lanStatusDown"), tone: "warn" });
    else rows.push({ label: toolsText("lanRtStatus"), value: status, tone: "warn" });
  }
  if (connected && typeof info.uptimeS === "number") rows.push({ label: toolsText("lanRtUptime"), value: uptimeText(info.uptimeS) });
  rows.push({ label: toolsText("lanRtLink"), value: info.linkType ?? "" });
  const num = (value: number | null | undefined, format: (n: number) => string) => (typeof value === "number" ? format(value) : null);
  rows.push({ label: toolsText("lanRtSpeed"), value: pair(num(info.maxDownBps, rateText), num(info.maxUpBps, rateText)) });
  rows.push({ label: toolsText("lanRtTraffic"), value: pair(num(info.bytesReceived, byteText), num(info.bytesSent, byteText)) });
  return rows.filter((row) => row.value !== "");
}

// The warning about another NAT in front of the router, or null.
export function cgnatNote(info: RouterInfo, publicV4: string | null): string | null {
  const differs = !!info.externalIp && !!publicV4 && info.externalIp !== publicV4;
  if (!info.externalPrivate && !info.externalCgnatRange && !differs) return null;
  const ip = info.externalIp || "?";
  if (info.externalPrivate || info.externalCgnatRange || !publicV4) return toolsText("lanNoteCgnatRange", { ip });
  return toolsText("lanNoteCgnatDiffers", { ip, pub: publicV4 });
}

export function mappingLine(mapping: PortMapping, devices: Map<string, Device>): string {
  let line = `${mapping.protocol} ${mapping.externalPort} → ${mapping.internalClient}:${mapping.internalPort}`;
  const name = devices.get(mapping.internalClient)?.name;
  if (name) line += ` (${name})`;
  if (!mapping.enabled) line += `  ${toolsText("lanMappingOff")}`;
  return line;
}
