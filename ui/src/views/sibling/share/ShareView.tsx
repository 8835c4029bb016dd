// The "All results" tab: what everybody shared, per network and site, for the user's country or
// another one they choose.
import { useEffect, useMemo, useRef, useState } from "preact/hooks";
import type { ExplorerShape } from "../../../bridge/sibling";
import type { SiblingTable } from "../../../i18n/sibling/table";
import type { LanguageCode } from "../../../i18n/languages";
import { pageLocale } from "../../../format/format";
import { Icon } from "../../../theme/icons";
import { ConsentDialog } from "./ConsentDialog";
import {
  countryName, mostCommonVerdict, networkSections, readAggregate, shownGroups, summaryNumbers, verdictTone, type Aggregate,
} from "./explorer";
import { isNoService, type ShareApi } from "./share-queue";
import { ShareNoticeLine } from "./ShareNoticeLine";
import { useShareState } from "./use-share";
import "./share.css";
import { formatText } from "../../../i18n/dashboard-texts";

export interface CommunityApi extends ShareApi {
  explorer(country?: string | null): Promise<ExplorerShape>;
  connectionInfo(): Promise<{ country?: unknown }>;
  networkContext(): Promise<{ country?: unknown }>;
}

type Loaded = { state: "loading" } | { state: "failed"; noService: boolean } | { state: "loaded"; aggregate: Aggregate };

const asCountry = (value: unknown) => (typeof value === "string" && /^[a-z]{2}$/i.test(value) ? value.toUpperCase() : null);

async function ownCountry(api: CommunityApi): Promise<string | null> {
  try {
    return asCountry((await api.connectionInfo()).country);
  } catch {
    try {
      return asCountry((await api.networkContext()).country);
    } catch {
      return null;
    }
  }
}

export function ShareView({ api, texts, language, verdictLabel, resultsPageUrl, openUrl }: {
  api: CommunityApi;
  texts: SiblingTable;
  language: LanguageCode;
  // The label of a site verdict, or undefined when the table has none.
  verdictLabel: (verdict: string) => string | undefined;
  // The maker's public results page, or null in a build without one.
  resultsPageUrl: string | null;
  openUrl: (url: string) => void;
}) {
  const [settled, setSettled] = useState(false);
  const [selection, setSelection] = useState<string | null>(null);
  const [known, setKnown] = useState<string[]>([]);
  const [loaded, setLoaded] = useState<Loaded>({ state: "loading" });
  const [attempt, setAttempt] = useState(0);
  const [consentOpen, setConsentOpen] = useState(false);
  const chosen = useRef(false);
  const { consent } = useShareState();
  const explorer = texts.explorer;
  const host = resultsPageUrl ? new URL(resultsPageUrl).host : "";
  const remember = (codes: (string | null)[]) =>
    setKnown((now) => [...new Set([...now, ...codes.filter((code): code is string => code !== null)])]);

  useEffect(() => {
    let live = true;
    void ownCountry(api).then((country) => {
      if (!live) return;
      if (!chosen.current) setSelection(country);
      remember([country]);
      setSettled(true);
    });
    return () => {
      live = false;
    };
  }, []);

  useEffect(() => {
    if (!settled) return;
    let live = true;
    setLoaded({ state: "loading" });
    api.explorer(selection).then(
      (answer) => {
        if (!live) return;
        const aggregate = readAggregate(answer);
        remember(aggregate.countries.map((entry) => entry.country || null));
        setLoaded({ state: "loaded", aggregate });
      },
      (error) => {
        if (live) setLoaded({ state: "failed", noService: isNoService(error) });
      },
    );
    return () => {
      live = false;
    };
  }, [settled, selection, attempt]);

  const locale = pageLocale(language);
  const options = useMemo(() => {
    const codes = [...new Set([...known, ...(selection ? [selection] : [])])];
    const collator = new Intl.Collator(locale);
    return codes.map((code) => ({ code, name: countryName(code, language) })).sort((a, b) => collator.compare(a.name, b.name));
  }, [known, selection, language]);

  const body = () => {
    if (loaded.state === "loading") {
      return (
        <p class="explorer-status muted" role="status">
          <Icon name="spinner" size={14} class="spin" />
          <span>{explorer.loading}</span>
        </p>
      );
    }
    if (loaded.state === "failed") {
      if (loaded.noService) return <p class="explorer-status toned tone-warn" role="status">{texts.share.noService}</p>;
      return (
        <div class="explorer-status toned tone-warn" role="status">
          <Icon name="alert" size={14} />
          <span>{formatText(explorer.unreachable, { host })}</span>
          <button type="button" class="btn" onClick={() => setAttempt((n) => n + 1)}>{explorer.retry}</button>
        </div>
      );
    }
    const { aggregate } = loaded;
    const groups = shownGroups(aggregate, selection);
    const sections = networkSections(groups, locale);
    if (sections.length === 0) {
      return (
        <div class="explorer-empty">
          <p class="explorer-empty-title">{explorer.emptyTitle}</p>
          <p class="muted">{formatText(explorer.empty, { min_reports: aggregate.minReports })}</p>
          {consent === true ? (
            <p class="toned tone-good">{explorer.sharingOn}</p>
          ) : (
            <button type="button" class="btn btn-primary" onClick={() => setConsentOpen(true)}>{explorer.turnOnSharing}</button>
          )}
        </div>
      );
    }
    const numbers = summaryNumbers(aggregate, selection, groups, sections);
    return (
      <>
        <p class="explorer-summary muted">{formatText(explorer.summary, numbers)}</p>
        {sections.map((section) => (
          <section class="explorer-network" key={`${section.asn}|${section.name}`}>
            <h3 class="explorer-network-name">
              <span class="ltr">{section.name ?? "?"}</span>
              {section.asn !== null && <span class="ltr faint"> AS{section.asn}</span>}
            </h3>
            <ul class="explorer-sites">
              {section.sites.map((group) => {
                const verdict = mostCommonVerdict(group.verdicts);
                return (
                  <li class="explorer-site" key={group.site}>
                    <span class="explorer-site-name ltr" title={group.site}>{group.site}</span>
                    <span class={group.blocked > 0 ? "toned tone-bad" : "muted"}>{formatText(explorer.blockedOf, { blocked: group.blocked, reports: group.reports })}</span>
                    {verdict !== null && (
                      <span class={`explorer-verdict verdict-${verdictTone(verdict)}`}>{verdictLabel(verdict) ?? verdict}</span>
                    )}
                  </li>
                );
              })}
            </ul>
          </section>
        ))}
      </>
    );
  };

  return (
    <div class="explorer">
      <section class="vessa-card explorer-card" aria-labelledby="explorer-title">
        <div class="explorer-head">
          <h2 id="explorer-title" class="explorer-title">
            <Icon name="globe" size={16} />
            <span>{selection ? countryName(selection, language) : texts.tabAll}</span>
          </h2>
          {options.length > 0 && (
            <select
              aria-label={explorer.country}
              value={selection ?? ""}
              onChange={(event) => {
                chosen.current = true;
                const value = event.currentTarget.value;
                setSelection(value === "" ? null : value);
              }}
            >
              {selection === null && <option value="">{texts.tabAll}</option>}
              {options.map((option) => <option key={option.code} value={option.code}>{option.name}</option>)}
            </select>
          )}
        </div>
        {body()}
        <ShareNoticeLine texts={texts} />
      </section>
      {loaded.state === "loaded" && <p class="explorer-note faint">{formatText(explorer.note, { min_reports: loaded.aggregate.minReports })}</p>}
      {resultsPageUrl && (
        <button type="button" class="share-link explorer-web" onClick={() => openUrl(resultsPageUrl)}>{formatText(explorer.openWeb, { host })}</button>
      )}
      <ConsentDialog open={consentOpen} texts={texts} api={api} onClose={() => setConsentOpen(false)} />
    </div>
  );
}
