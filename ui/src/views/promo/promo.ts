// The promotion card's entry and the page-wide flag that hides every promotion card once one is
// closed, until the page is closed.
import { createStore, useStore } from "../../state/store";
import type { DashboardTable } from "../../i18n/dashboard/table";

export interface PromoEntry {
  kind: string;
  id: string;
  name: string;
  pitch: Record<string, string>;
  url: string;
  label: string | null;
  iconDataUri: string | null;
}

const text = (value: unknown) => (typeof value === "string" ? value : null);

// A pick is usable only with a secure address; the icon only as an embedded PNG (never an address
// the page would fetch).
export function usablePick(pick: unknown): PromoEntry | null {
  if (typeof pick !== "object" || pick === null) return null;
  const fields = pick as Record<string, unknown>;
  const url = text(fields.url);
  if (url === null || !url.startsWith("https://")) return null;
  const icon = text(fields.iconDataUri);
  const pitch: Record<string, string> = {};
  if (typeof fields.pitch === "object" && fields.pitch !== null) {
    for (const [code, value] of Object.entries(fields.pitch)) if (typeof value === "string") pitch[code] = value;
  }
  return {
    kind: text(fields.kind) ?? "",
    id: text(fields.id) ?? "",
    name: text(fields.name) ?? "",
    pitch,
    url,
    label: text(fields.label),
    iconDataUri: icon !== null && icon.startsWith("data:image/png;base64,") ? icon : null,
  };
}

export function kindLabel(entry: PromoEntry, table: DashboardTable): string {
  if (entry.kind === "house") return table.promoOurs;
  if (entry.kind === "sponsor") return entry.label ?? table.promoSponsor;
  return entry.label ?? table.promoSupport;
}

export function pitchText(entry: PromoEntry, language: string): string {
  return entry.pitch[language] ?? entry.pitch.en ?? "";
}

const promoHidden = createStore(false);

export function hidePromo(): void {
  promoHidden.set(true);
}

export function usePromoHidden(): boolean {
  return useStore(promoHidden);
}

// For tests: a new page.
export function resetPromoHidden(): void {
  promoHidden.set(false);
}
