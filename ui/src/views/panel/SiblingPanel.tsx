// The site-blocking panel over the main window: header, tab bar, settings popover and the four
// tabs, with the promotion card docked at the bottom. Built the first time it opens and then only
// hidden, so a run goes on and every view keeps its state while it is closed.
import { useEffect, useMemo, useRef, useState } from "preact/hooks";
import { sibling, siblingPlatform } from "../../bridge/sibling";
import { readSiblingAccepted, writeSiblingAccepted } from "../../bridge/storage";
import { useLanguage } from "../../i18n/LanguageProvider";
import { panelTable } from "../../i18n/panel-texts";
import { Icon } from "../../theme/icons";
import { PromoDock } from "../promo/PromoDock";
import { AboutView } from "./AboutView";
import { ListStore, firstCountries } from "./list-store";
import { EffectiveListProvider, PanelProvider, type PanelServices, type PanelTab } from "./panel-context";
import "./panel.css";
import { SavedRunsView } from "./runs/SavedRunsView";
import { SettingsPopover } from "./SettingsPopover";
import { AutoShareConsent, ShareView } from "./share/ShareView";
import { SiteRunner, type RunApi } from "./site-run";
import { TestTab } from "./TestTab";
import type { Controls } from "./records";
import type { JsonObject } from "../../bridge/types";

const TABS: PanelTab[] = ["test", "history", "all", "about"];

// The run's calls through the panel's command facade and host services. The facade speaks plain
// JSON; the panel reads the same values through its typed records.
export function runApi(api: typeof sibling, platform: typeof siblingPlatform): RunApi {
  const typed = <T,>(answer: Promise<unknown>) => answer as Promise<T>;
  return {
    checkSite: (site) => typed(api.checkSite(site)),
    networkContext: () => typed(api.networkContext()),
    checkConnectivity: (country, controls) => typed(api.checkConnectivity(country, controls as unknown as JsonObject | null)),
    dnsInterception: () => typed(api.dnsInterception()),
    saveRun: (run) => api.saveRun(run as unknown as JsonObject & { id: string }),
    customControls: async () => ((await platform.internetCheck.get()) as unknown as Controls | undefined) ?? null,
  };
}

// The country of the current network outside a run: the connection's, else the network context's.
export async function currentCountry(api: typeof sibling): Promise<string | null> {
  try {
    return ((await api.connectionInfo()).country as string | undefined) ?? null;
  } catch {
    try {
      return ((await api.networkContext()).country as string | undefined) ?? null;
    } catch {
      return null;
    }
  }
}

export function SiblingPanel({ open, close }: { open: boolean; close: () => void }) {
  const { code, rtl } = useLanguage();
  const table = panelTable(code);
  const [accepted, setAccepted] = useState(readSiblingAccepted);
  const [tab, setTab] = useState<PanelTab>(() => (readSiblingAccepted() ? "test" : "about"));
  const [settingsOpen, setSettingsOpen] = useState(false);
  const [lists] = useState(() => new ListStore());
  const [runner] = useState(() => new SiteRunner(runApi(sibling, siblingPlatform)));
  const closeButton = useRef<HTMLButtonElement>(null);
  const gearButton = useRef<HTMLButtonElement>(null);

  const services: PanelServices = useMemo(
    () => ({ api: sibling, platform: siblingPlatform, lists, runner, table, language: code, rtl, showTab: setTab }),
    [lists, runner, table, code, rtl],
  );

  useEffect(() => {
    if (lists.get().countries !== null) return;
    currentCountry(sibling).then((country) => lists.update((prefs) => firstCountries(prefs, country)));
  }, [lists]);

  // Focus moves into the panel when it opens (the dashboard underneath is inert meanwhile).
  useEffect(() => {
    if (open) closeButton.current?.focus();
  }, [open]);

  const accept = () => {
    writeSiblingAccepted();
    setAccepted(true);
    setTab("test");
  };

  const tabLabel: Record<PanelTab, string> = { test: table.tabTest, history: table.tabHistory, all: table.tabAll, about: table.tabAbout };
  const font = rtl ? { fontFamily: "'Vazirmatn Variable', 'Segoe UI', system-ui, sans-serif" } : undefined;

  return (
    <PanelProvider value={services}>
      <EffectiveListProvider>
        <div class="ks-panel" hidden={!open} dir={rtl ? "rtl" : "ltr"} lang={code} style={font} aria-label="Kestrelin">
          <header class="ks-header" dir="ltr">
            <img src="./kestrelin-mark.svg" width={36} height={36} alt="" />
            <div class="ks-brand">
              <span class="wordmark ks-wordmark">KESTRELIN</span>
              <span class="ks-by">BY TAVRIN</span>
            </div>
            <span class="ks-header-gap" />
            <button ref={gearButton} type="button" class="btn btn-icon btn-ghost" title={table.settings} aria-label={table.settings}
              aria-expanded={settingsOpen} onClick={() => setSettingsOpen(!settingsOpen)}>
              <Icon name="gear" />
            </button>
            <button ref={closeButton} type="button" class="btn btn-icon btn-ghost" title={table.close} aria-label={table.close} onClick={close}>
              <Icon name="close" />
            </button>
          </header>
          <div class="ks-tabs" role="tablist">
            {TABS.map((id) => (
              <button key={id} type="button" role="tab" id={`ks-tab-${id}`} aria-selected={tab === id} aria-controls={`ks-view-${id}`}
                class={`ks-tab${tab === id ? " ks-tab-active" : ""}`} onClick={() => setTab(id)}>
                {tabLabel[id]}
              </button>
            ))}
          </div>
          <div class="ks-body">
            <section class="ks-view" id="ks-view-test" role="tabpanel" aria-labelledby="ks-tab-test" hidden={tab !== "test"}>
              <TestTab active={open && tab === "test"} />
            </section>
            <section class="ks-view" id="ks-view-history" role="tabpanel" aria-labelledby="ks-tab-history" hidden={tab !== "history"}>
              <SavedRunsView active={open && tab === "history"} />
            </section>
            <section class="ks-view" id="ks-view-all" role="tabpanel" aria-labelledby="ks-tab-all" hidden={tab !== "all"}>
              <ShareView active={open && tab === "all"} />
            </section>
            <section class="ks-view" id="ks-view-about" role="tabpanel" aria-labelledby="ks-tab-about" hidden={tab !== "about"}>
              <AboutView accepted={accepted} accept={accept} />
            </section>
          </div>
          <div class="ks-promo">
            <PromoDock />
          </div>
          <SettingsPopover open={open && settingsOpen} close={() => setSettingsOpen(false)} />
          <AutoShareConsent accepted={accepted} />
        </div>
      </EffectiveListProvider>
    </PanelProvider>
  );
}
