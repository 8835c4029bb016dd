// English texts of the tools table. Views of the tools add their keys here.
import { enInspection } from "./en-inspection";
import { enLan } from "./en-lan";

export const en: Record<string, string> = {
  setExportHistory: "Export history (CSV)",
  setExportHistorySub: "Past ping, trace and other tool runs as a file to share",
  setExportHistoryNone: "There is no tool history to export yet.",

  // Tools view frame.
  copyAsText: "Copy as text",
  textCopied: "Copied",
  toolMtr: "MTR",
  toolPortScan: "Port scan",
  dnsTabInspector: "Inspector",
  moreSubnet: "Subnet calculator",
  moreWol: "Wake-on-LAN",
  moreNtp: "Clock check (NTP)",
  moreHttp: "HTTP timing",
  moreTls: "TLS certificate",
  moreWhois: "Whois / RDAP",
  moreMtu: "MTU finder",
  moreNat: "Public IP, NAT and IPv6",
  moreLan: "Devices on this network",
  moreLongRun: "Long-run test",
  ...enInspection,
  ...enLan,
};
