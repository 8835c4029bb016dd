// The promotion card at the bottom of the site-blocking panel, in a strip across its width. The
// strip goes with the card: no empty box when there is none.
import { PromoCard, type PromoHost } from "./PromoCard";
import type { LanguageCode } from "../../i18n/languages";
import "./promo.css";

export function PromoDock({ host, language }: { host: PromoHost; language: LanguageCode }) {
  return <PromoCard host={host} language={language} class="promo-docked" />;
}
