// The tools of the tools view, in display order, and which of them a user sees in basic and in
// expert mode.
import type { DashboardTable } from "../../i18n/dashboard/table";
import { toolsText } from "../../i18n/tools-texts";
import type { IconName } from "../../theme/icons";

export type ToolId =
  | "ping" | "traceroute" | "portCheck" | "dnsLookup" | "mtr" | "portScan" | "dnsInspector" | "subnet"
  | "wol" | "ntp" | "http" | "tls" | "whois" | "mtu" | "nat" | "lan" | "longrun" | "system" | "history";

export interface ToolEntry {
  id: ToolId;
  icon: IconName;
  // Basic tools take their title from the dashboard table, expert tools from the tools table.
  title: { dashboard: keyof DashboardTable } | { tools: string };
}

export const TOOLS: readonly ToolEntry[] = [
  { id: "ping", icon: "wrench", title: { dashboard: "toolPing" } },
  { id: "traceroute", icon: "route", title: { dashboard: "toolTraceroute" } },
  { id: "portCheck", icon: "network", title: { dashboard: "toolPortCheck" } },
  { id: "dnsLookup", icon: "search", title: { dashboard: "toolDns" } },
  { id: "mtr", icon: "waypoints", title: { tools: "toolMtr" } },
  { id: "portScan", icon: "radar", title: { tools: "toolPortScan" } },
  { id: "dnsInspector", icon: "search", title: { tools: "dnsTabInspector" } },
  { id: "subnet", icon: "calculator", title: { tools: "moreSubnet" } },
  { id: "wol", icon: "power", title: { tools: "moreWol" } },
  { id: "ntp", icon: "clock", title: { tools: "moreNtp" } },
  { id: "http", icon: "gauge", title: { tools: "moreHttp" } },
  { id: "tls", icon: "lock", title: { tools: "moreTls" } },
  { id: "whois", icon: "globe", title: { tools: "moreWhois" } },
  { id: "mtu", icon: "ruler", title: { tools: "moreMtu" } },
  { id: "nat", icon: "network", title: { tools: "moreNat" } },
  { id: "lan", icon: "activity", title: { tools: "moreLan" } },
  { id: "longrun", icon: "timer", title: { tools: "moreLongRun" } },
  { id: "system", icon: "cpu", title: { dashboard: "toolSystem" } },
  { id: "history", icon: "clock", title: { dashboard: "toolHistory" } },
];

// The tools whose runs the native side records in the tool history.
export const HISTORY_TOOLS: readonly ToolId[] = ["ping", "traceroute", "portCheck", "dnsLookup"];
export const BASIC_TOOLS: readonly ToolId[] = [...HISTORY_TOOLS, "system", "history"];
export const EXPERT_TOOLS: readonly ToolId[] = TOOLS.slice(4, 17).map((tool) => tool.id);
// Basic-list tools that only expert mode shows.
export const EXPERT_ONLY_BASIC: readonly ToolId[] = ["traceroute", "portCheck", "dnsLookup"];

export function toolEntry(id: ToolId): ToolEntry {
  return TOOLS.find((tool) => tool.id === id)!;
}

export function toolTitle(entry: ToolEntry, table: DashboardTable): string {
  return "dashboard" in entry.title ? String(table[entry.title.dashboard]) : toolsText(entry.title.tools);
}

// The tabs in their order: basic tools, then (expert mode) the expert tools, then System and
// History.
export function tabsFor(expert: boolean): ToolId[] {
  const basic = BASIC_TOOLS.filter((id) => expert || !EXPERT_ONLY_BASIC.includes(id));
  const first = basic.filter((id) => id !== "system" && id !== "history");
  return [...first, ...(expert ? EXPERT_TOOLS : []), "system", "history"];
}

// The tool shown for a stored selection: outside expert mode a tool that only expert mode
// offers falls back to Ping, while the selection itself is kept.
export function shownTool(selected: ToolId, expert: boolean): ToolId {
  return tabsFor(expert).includes(selected) ? selected : "ping";
}

// Whether a tool's view exists as soon as the tools view opens (the basic list) or only once
// its tab has been shown (the expert tools).
export function createdAtOpen(id: ToolId): boolean {
  return BASIC_TOOLS.includes(id);
}
