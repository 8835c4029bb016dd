// A one-line card recommending one app or cause of the maker, asked for every five minutes; a
// click opens its page in the browser. Nothing at all when there is no usable entry or the card
// was closed on this page.
import { useEffect, useState } from "preact/hooks";
import { dashboardTable } from "../../i18n/dashboard-texts";
import { isRightToLeft, type LanguageCode } from "../../i18n/languages";
import { Icon } from "../../theme/icons";
import { hidePromo, kindLabel, pitchText, usablePick, usePromoHidden, type PromoEntry } from "./promo";
import "./promo.css";

export const PROMO_REFRESH_MS = 300_000;

export interface PromoHost {
  invoke<T>(command: string, args?: Record<string, unknown>): Promise<T>;
  openUrl(url: string): Promise<unknown>;
}

export function PromoCard({ host, language, class: className = "" }: {
  // `promoPlatform` on the dashboard, `siblingPlatform` in the panel.
  host: PromoHost;
  language: LanguageCode;
  // An extra layout class (the dashboard spans its grid).
  class?: string;
}) {
  const hidden = usePromoHidden();
  const [entry, setEntry] = useState<PromoEntry | null>(null);

  useEffect(() => {
    if (hidden) return;
    let live = true;
    const ask = () => {
      host.invoke<unknown>("promo_pick").then(
        (pick) => live && setEntry(usablePick(pick)),
        () => live && setEntry(null),
      );
    };
    ask();
    const timer = setInterval(ask, PROMO_REFRESH_MS);
    return () => {
      live = false;
      clearInterval(timer);
    };
  }, [hidden, host]);

  if (hidden || entry === null) return null;
  const table = dashboardTable(language);
  const label = kindLabel(entry, table);
  const open = () => {
    if (entry.url.startsWith("https://")) host.openUrl(entry.url).catch(() => undefined);
  };
  return (
    <section class={`vessa-card promo-card ${className}`} aria-label={label}>
      <button type="button" class="promo-open" title={`${table.promoOpen}: ${entry.url}`} aria-label={`${label}: ${entry.name}`} onClick={open}>
        {entry.iconDataUri ? (
          <img class="promo-icon" src={entry.iconDataUri} alt="" width={40} height={40} />
        ) : (
          <span class="promo-icon promo-tile" aria-hidden="true">{[...entry.name][0]?.toUpperCase() ?? ""}</span>
        )}
        <span class="promo-text">
          <span class="promo-first">
            <span class="promo-name">{entry.name}</span>
            <span class="promo-kind">{label}</span>
          </span>
          <span class="promo-pitch">{pitchText(entry, language)}</span>
        </span>
        <svg class={isRightToLeft(language) ? "promo-arrow promo-arrow-rtl" : "promo-arrow"} viewBox="0 0 24 24" width={16} height={16} aria-hidden="true">
          <path d="M5 12h14 M13 6l6 6-6 6" fill="none" stroke="currentColor" stroke-width={2} stroke-linecap="round" stroke-linejoin="round" />
        </svg>
      </button>
      <button type="button" class="btn btn-ghost btn-icon promo-hide" title={table.promoHide} aria-label={table.promoHide} onClick={hidePromo}>
        <Icon name="close" size={12} />
      </button>
    </section>
  );
}
