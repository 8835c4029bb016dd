// What the subnet calculator shows of a native result: its rows, the copied text, the split
// field's first value and the texts of its failures.
import { toolsText } from "../../../i18n/tools-texts";

import type { SubnetInfo } from "../../../bridge/records";
export type { SplitResult, SubnetInfo } from "../../../bridge/records";

const KINDS: Record<string, string> = {
  public: "subnetKindPublic",
  private: "subnetKindPrivate",
  cgnat: "subnetKindCgnat",
  loopback: "subnetKindLoopback",
  link_local: "subnetKindLinkLocal",
  multicast: "subnetKindMulticast",
  unspecified: "subnetKindUnspecified",
  documentation: "subnetKindDocumentation",
  unique_local: "subnetKindUniqueLocal",
};

export function kindText(kind: string): string {
  return toolsText(KINDS[kind] ?? "subnetKindReserved");
}

export interface SubnetRow {
  label: string;
  value: string;
  // Rows that are copied even when empty.
  always: boolean;
  numeric: boolean;
}

const present = (value: string | null | undefined): value is string => typeof value === "string" && value !== "";

export function subnetRows(info: SubnetInfo): SubnetRow[] {
  const rows: SubnetRow[] = [];
  const add = (key: string, value: string | null | undefined, always: boolean, numeric = true) => {
    if (always || present(value)) rows.push({ label: toolsText(key), value: value ?? "", always, numeric });
  };
  add("subnetNetwork", `${info.network}/${info.prefix}`, true);
  add("subnetBroadcast", info.broadcast, false);
  add("subnetFirstHost", info.firstHost, true);
  add("subnetLastHost", info.lastHost, true);
  add("subnetHosts", info.hostCount, true);
  if (info.addressCount !== info.hostCount) add("subnetAddresses", info.addressCount, false);
  add("subnetMask", info.mask, true);
  add("subnetWildcard", info.wildcard, false);
  add("subnetMaskBinary", info.maskBinary, false);
  add("subnetClass", info.class, false);
  add("subnetType", kindText(info.kind), true, false);
  return rows;
}

export function subnetCopyText(info: SubnetInfo): string {
  return [`${info.address}/${info.prefix}`, ...subnetRows(info).map((row) => `${row.label}: ${row.value}`)].join("\n");
}

// One longer than the result's prefix, within the version's range.
export function nextPrefix(info: SubnetInfo): number {
  return Math.min(info.prefix + 1, info.version === 6 ? 128 : 32);
}

// A whole number from 0 to 255, else null (the page refuses it without asking).
export function readSplitPrefix(text: string): number | null {
  const value = Number.parseInt(text, 10);
  if (!Number.isFinite(value) || value < 0 || value > 255) return null;
  return value;
}

export function subnetErrorText(error: unknown): string {
  switch (typeof error === "string" ? error : (error as { message?: unknown } | null)?.message) {
    case "bad_address":
      return toolsText("subnetErrAddress");
    case "bad_mask":
      return toolsText("subnetErrMask");
    case "bad_split":
      return toolsText("subnetErrSplit");
    default:
      return toolsText("subnetErrPrefix");
  }
}
