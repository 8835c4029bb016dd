// What every view of the site-blocking panel works through: the command facade and host
// services, the list store, the run, the text table and language, and the effective list with
// its entries.
import { createContext, type ComponentChildren } from "preact";
import { useContext, useEffect, useState } from "preact/hooks";
import type { SiblingPlatform } from "../../bridge/sibling";
import type { sibling } from "../../bridge/sibling";
import type { LanguageCode } from "../../i18n/languages";
import type { SiblingTable } from "../../i18n/sibling/table";
import { effectiveList, isBuiltinList, listDisplayName, sitesSwitchedOn, userListEntries, GENERAL, type ListPrefs, type ListStore } from "./list-store";
import type { SiteEntry } from "../../bridge/types";
import type { RunDescriber } from "./runs/run-record";
import type { RunState, SiteRunner } from "./site-run";
import { useStore, type ReadableStore } from "../../state/store";

export type SiblingApi = typeof sibling;
export type SiblingTab = "test" | "history" | "all" | "about";

// The "Share this result?" prompt of one run; `first` when no prompt was ever shown before.
export interface SharePromptState {
  runId: string;
  first: boolean;
}

export interface SiblingServices {
  api: SiblingApi;
  platform: SiblingPlatform;
  lists: ListStore;
  runner: SiteRunner;
  // The runner's state as the views draw it (`batchedRedraws`).
  drawnRun: ReadableStore<RunState>;
  table: SiblingTable;
  language: LanguageCode;
  rtl: boolean;
  // Switches the panel's tab (History opens a run on Test, for instance).
  showTab(tab: SiblingTab): void;
  // What the other views say about a run, for its plain-text report.
  describe: RunDescriber;
  sharePrompt: SharePromptState | null;
  closeSharePrompt(): void;
  // Starts a hold-only run of the typed sites, compared under `control` when one is given.
  startHoldOnly(sites: string[], control: string | null): void;
}

const SiblingContext = createContext<SiblingServices | null>(null);
export const SiblingProvider = SiblingContext.Provider;

export function useSibling(): SiblingServices {
  const services = useContext(SiblingContext);
  if (!services) throw new Error("a panel view outside the panel");
  return services;
}

export function useListPrefs(): ListPrefs {
  return useStore(useSibling().lists);
}

// The run's state, redrawn at most once a frame and, during a long run, a few times a second:
// results arrive faster than they can usefully be drawn. Every view of the run draws the same
// state in the same frame.
export function useRunState(): RunState {
  return useStore(useSibling().drawnRun);
}

// Whether a run is going; views that only disable controls redraw when that changes and not on
// every result.
export function useRunBusy(): boolean {
  return useStore(useSibling().runner, (state) => state.busy);
}

// The shown run's id, for views that only mark which run is shown.
export function useShownRunId(): string | null {
  return useStore(useSibling().runner, (state) => state.run?.id ?? null);
}

export interface EffectiveList {
  id: string;
  name: string;
  builtin: boolean;
  entries: SiteEntry[];
  // Entries not switched off, in list order: what the next run tests.
  switchedOn: SiteEntry[];
}

// The built-in lists' entries come from the native starter lists; an answer that arrives after
// the selection moved on is dropped.
function useLoadedList(): EffectiveList {
  const { api, table, language } = useSibling();
  const prefs = useListPrefs();
  const id = effectiveList(prefs);
  const builtin = isBuiltinList(id);
  const [starter, setStarter] = useState<{ id: string; entries: SiteEntry[] }>({ id: "", entries: [] });
  useEffect(() => {
    if (!builtin) return;
    let current = true;
    api.starterList(id === GENERAL ? "" : id).then(
      (entries) => current && setStarter({ id, entries }),
      () => current && setStarter({ id, entries: [] }),
    );
    return () => {
      current = false;
    };
  }, [api, id, builtin]);
  const entries = builtin ? (starter.id === id ? starter.entries : []) : userListEntries(prefs, id);
  return {
    id,
    name: listDisplayName(prefs, id, table, language),
    builtin,
    entries,
    switchedOn: sitesSwitchedOn(prefs, id, entries),
  };
}

const EffectiveListContext = createContext<EffectiveList | null>(null);

// Loads the effective list once for every view under it.
export function EffectiveListProvider({ children }: { children: ComponentChildren }) {
  return <EffectiveListContext.Provider value={useLoadedList()}>{children}</EffectiveListContext.Provider>;
}

export function useEffectiveList(): EffectiveList {
  const list = useContext(EffectiveListContext);
  if (!list) throw new Error("a list view outside the panel");
  return list;
}
