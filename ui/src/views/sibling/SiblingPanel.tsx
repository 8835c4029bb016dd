// The site-blocking panel over the main window: header, tab bar, settings popover and the four
// tabs, with the promotion card docked at the bottom. Built the first time it opens and then only
// hidden, so a run goes on and every view keeps its state while it is closed.
import { useEffect, useLayoutEffect, useMemo, useRef, useState } from "preact/hooks";
import { sibling, siblingPlatform } from "../../bridge/sibling";
import { readSiblingAccepted, writeSiblingAccepted } from "../../bridge/storage";
import { useLanguage } from "../../i18n/LanguageProvider";
import { holdText } from "../../i18n/hold-texts";
import { siblingTable } from "../../i18n/sibling-texts";
import { useFocusTrap } from "../../theme/focus-trap";
import { Icon } from "../../theme/icons";
import { useStages } from "../../theme/stages";
import { useAnimationsRestWhileHidden } from "../../theme/hidden-animations";
import { PromoDock } from "../promo/PromoDock";
import { AboutView } from "./AboutView";
import { runHoldQueue } from "./hold/hold-runs";
import { ListStore, firstCountries } from "./list-store";
import { EffectiveListProvider, SiblingProvider, useSibling, useRunBusy, useShownRunId, type SiblingServices, type SiblingTab, type SharePromptState } from "./sibling-context";
import "./sibling.css";
import { runDescriber } from "./run-describer";
import { SavedRunsView } from "./runs/SavedRunsView";
import { refreshSavedRuns } from "./runs/saved-runs";
import { batchedRedraws } from "./run-redraws";
import { SettingsPopover } from "./SettingsPopover";
import { ConsentDialog } from "./share/ConsentDialog";
import { afterRunShare, countSharePrompt, sendShareQueue } from "./share/share-queue";
import { ShareView } from "./share/ShareView";
import { useShareState } from "./share/use-share";
import { resultsPageUrl, SiteRunner, type HoldStep, type RunApi } from "./site-run";
import { TestTab } from "./TestTab";
import type { VerdictCode } from "../../i18n/sibling/table";

const TABS: SiblingTab[] = ["test", "history", "all", "about"];

// The run's calls through the sibling's command facade and host services.
export function runApi(api: typeof sibling, platform: typeof siblingPlatform): RunApi {
  return {
    checkSite: (site) => api.checkSite(site),
    networkContext: () => api.networkContext(),
    checkConnectivity: (country, controls) => api.checkConnectivity(country, controls),
    dnsInterception: () => api.dnsInterception(),
    saveRun: (run) => api.saveRun(run),
    customControls: () => platform.internetCheck.get(),
  };
}

// The country of the current network outside a run: the connection's, else the network context's.
export async function currentCountry(api: typeof sibling): Promise<string | null> {
  try {
    return (await api.connectionInfo()).country ?? null;
  } catch {
    try {
      return (await api.networkContext()).country ?? null;
    } catch {
      return null;
    }
  }
}

// The hold tests beside a run: for a normal run the automatic sites among its sites, for a
// hold-only run every typed site (compared under `control` when one was given).
export function holdStep(api: typeof sibling, control: () => string | null): HoldStep {
  return async (run, changed) => {
    const holdOnly = run.local === true;
    const sites = holdOnly
      ? run.sites.map((entry) => entry.site)
      : await api.holdAutoSites().then((auto) => auto.filter((site) => run.sites.some((entry) => entry.site === site)), () => []);
    const found = await runHoldQueue(api, run.id, sites, { keepCooldown: holdOnly, control: holdOnly ? control() : null });
    if (Object.keys(found.holds).length > 0) run.holds = found.holds;
    if (Object.keys(found.compares).length > 0) run.compares = found.compares;
    changed();
  };
}

export function SiblingPanel({ open, close }: { open: boolean; close: () => void }) {
  const { code, rtl } = useLanguage();
  const table = siblingTable(code);
  const [accepted, setAccepted] = useState(readSiblingAccepted);
  const [tab, setTab] = useState<SiblingTab>(() => (readSiblingAccepted() ? "test" : "about"));
  const [settingsOpen, setSettingsOpen] = useState(false);
  const [lists] = useState(() => new ListStore());
  const holdControl = useRef<string | null>(null);
  const [runner] = useState(() => {
    const made = new SiteRunner(runApi(sibling, siblingPlatform));
    made.setHoldStep(holdStep(sibling, () => holdControl.current));
    return made;
  });
  const [drawnRun] = useState(() => batchedRedraws(runner));
  const [prompt, setPrompt] = useState<SharePromptState | null>(null);
  const [consentAsked, setConsentAsked] = useState(false);
  const { consent } = useShareState();
  const closeButton = useRef<HTMLButtonElement>(null);
  const gearButton = useRef<HTMLButtonElement>(null);
  // The first opening draws the frame and the shown tab, then the hidden tabs, then the promotion
  // dock, each in a task of its own.
  const stage = useStages(3);
  const drawTab = (id: SiblingTab) => tab === id || stage >= 2;
  const testTab = useRef<HTMLButtonElement>(null);
  // Sharing is offered only by a build with a report service.
  const reportService = resultsPageUrl() !== null;

  const services: SiblingServices = useMemo(
    () => ({
      api: sibling, platform: siblingPlatform, lists, runner, drawnRun, table, language: code, rtl, showTab: setTab,
      describe: runDescriber(table, code),
      sharePrompt: prompt,
      closeSharePrompt: () => setPrompt(null),
      startHoldOnly: (sites: string[], control: string | null) => {
        holdControl.current = control;
        void runner.start(sites.map((site) => ({ site, category: "custom" })), { listId: "", listName: holdText(code, "hold.one.title"), holdOnly: true });
      },
    }),
    [lists, runner, drawnRun, table, code, rtl, prompt],
  );

  // Once built: the saved runs are listed and the reports waiting to be shared are sent; every
  // run clears the prompt of the one before and, once saved, is listed and shared.
  useEffect(() => {
    void refreshSavedRuns(sibling);
    if (reportService) void sendShareQueue(sibling);
    const started = runner.onStarted(() => setPrompt(null));
    const finished = runner.onFinished((run) => {
      void refreshSavedRuns(sibling);
      if (reportService && afterRunShare(sibling, run)) setPrompt({ runId: run.id, first: countSharePrompt() === 0 });
    });
    return () => {
      started();
      finished();
    };
  }, [runner]);

  useEffect(() => {
    if (lists.get().countries !== null) return;
    currentCountry(sibling).then((country) => lists.update((prefs) => firstCountries(prefs, country)));
  }, [lists]);

  // Focus moves into the panel when it opens and stays in it, as the dashboard underneath is inert
  // meanwhile: Tab from the last control comes round to the first, not to the page behind.
  const box = useRef<HTMLDivElement>(null);
  useFocusTrap(box, open, closeButton);
  useAnimationsRestWhileHidden(box, open);

  // The button goes away: focus moves to the tab that is shown.
  const accept = () => {
    writeSiblingAccepted();
    setAccepted(true);
    setTab("test");
    testTab.current?.focus({ preventScroll: true });
  };

  // The tabs share one scroller: a tab shown in place of another opens at its top, not where the
  // other was left (closing and reopening the panel keeps the place, as the tab stays the same).
  const body = useRef<HTMLDivElement>(null);
  useLayoutEffect(() => {
    if (body.current) body.current.scrollTop = 0;
  }, [tab]);

  const tabLabel: Record<SiblingTab, string> = { test: table.tabTest, history: table.tabHistory, all: table.tabAll, about: table.tabAbout };
  const font = rtl ? { fontFamily: "'Vazirmatn Variable', 'Segoe UI', system-ui, sans-serif" } : undefined;

  return (
    <SiblingProvider value={services}>
      <EffectiveListProvider>
        <div ref={box} class="sibling-panel" hidden={!open} dir={rtl ? "rtl" : "ltr"} lang={code} style={font} aria-label="Kestrelin">
          <header class="sibling-header" dir="ltr">
            <img src="./kestrelin-mark.svg" width={36} height={36} alt="" />
            <div class="sibling-brand">
              <span class="wordmark sibling-wordmark">KESTRELIN</span>
              <span class="sibling-by">BY TAVRIN</span>
            </div>
            <span class="sibling-header-gap" />
            <button ref={gearButton} type="button" class="btn btn-icon btn-ghost" title={table.settings} aria-label={table.settings}
              aria-expanded={settingsOpen} onClick={() => setSettingsOpen(!settingsOpen)}>
              <Icon name="gear" />
            </button>
            <button ref={closeButton} type="button" class="btn btn-icon btn-ghost" title={table.close} aria-label={table.close} onClick={close}>
              <Icon name="close" />
            </button>
          </header>
          <div class="sibling-tabs" role="tablist">
            {TABS.map((id) => (
              <button key={id} ref={id === "test" ? testTab : undefined} type="button" role="tab" id={`sibling-tab-${id}`} aria-selected={tab === id} aria-controls={`sibling-view-${id}`}
                class={`sibling-tab${tab === id ? " sibling-tab-active" : ""}`} onClick={() => setTab(id)}>
                {tabLabel[id]}
              </button>
            ))}
          </div>
          <div ref={body} class="sibling-body">
            <section class="sibling-view" id="sibling-view-test" role="tabpanel" aria-labelledby="sibling-tab-test" hidden={tab !== "test"}>
              {drawTab("test") && <TestTab active={open && tab === "test"} />}
            </section>
            <section class="sibling-view" id="sibling-view-history" role="tabpanel" aria-labelledby="sibling-tab-history" hidden={tab !== "history"}>
              {drawTab("history") && <HistoryTab open={() => setTab("test")} clearPrompt={() => setPrompt(null)} />}
            </section>
            <section class="sibling-view" id="sibling-view-all" role="tabpanel" aria-labelledby="sibling-tab-all" hidden={tab !== "all"}>
              {open && tab === "all" && (
                <ShareView api={sibling} texts={table} language={code} verdictLabel={(verdict) => table.verdict[verdict as VerdictCode]}
                  resultsPageUrl={resultsPageUrl()} openUrl={(url) => void siblingPlatform.openUrl(url)} />
              )}
            </section>
            <section class="sibling-view" id="sibling-view-about" role="tabpanel" aria-labelledby="sibling-tab-about" hidden={tab !== "about"}>
              {drawTab("about") && <AboutView accepted={accepted} accept={accept} />}
            </section>
          </div>
          <div class="sibling-promo">
            {stage >= 3 && <PromoDock host={siblingPlatform} language={code} />}
          </div>
          <SettingsPopover open={open && settingsOpen} close={() => setSettingsOpen(false)} askConsent={() => setConsentAsked(true)} reportService={reportService} />
          {/* Asked by itself once the first use is accepted and sharing was never chosen. */}
          <ConsentDialog open={open && reportService && (consentAsked || (accepted && consent === null))} texts={table} api={sibling} onClose={() => setConsentAsked(false)} />
        </div>
      </EffectiveListProvider>
    </SiblingProvider>
  );
}

// History: opening a saved run shows it on Test; deleting the shown run empties the result view.
function HistoryTab({ open, clearPrompt }: { open: () => void; clearPrompt: () => void }) {
  const { runner, table, language } = useSibling();
  const busy = useRunBusy();
  // Not the run itself: a run going on Test would redraw the history with every result.
  const shownRunId = useShownRunId();
  return (
    <SavedRunsView
      api={sibling}
      texts={table}
      language={language}
      busy={busy}
      shownRunId={shownRunId}
      onOpen={(saved) => {
        runner.show(saved);
        clearPrompt();
        open();
      }}
      onShownDeleted={() => runner.show(null)}
    />
  );
}
