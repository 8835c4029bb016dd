// The main window: header, range bar, banners, the card grid and the drawers, fed by the
// dashboard's data flow.
import { useCallback, useEffect, useMemo, useRef, useState } from "preact/hooks";
import { dashboard, platform } from "../../bridge";
import { openViewInTab } from "../../bridge/window";
import type { HistoryRange, TargetReading } from "../../bridge/types";
import { useLanguage } from "../../i18n/LanguageProvider";
import { useExpertMode } from "../../theme/hooks";
import { memo } from "preact/compat";
import { IncidentLog as IncidentLogView } from "../incidents/IncidentLog";
import { RootFrame } from "../RootFrame";
import { SettingsPanel as SettingsPanelView } from "../settings/SettingsPanel";
import "./dashboard.css";
import { Header as HeaderView, type HeaderActions } from "./Header";
import { RangeBar as RangeBarView, rangeText } from "./RangeBar";
import { ReliabilityCard as ReliabilityCardView } from "./ReliabilityCard";
import { ResponsivenessCard as ResponsivenessCardView } from "./ResponsivenessCard";
import { ScoreCard as ScoreCardView } from "./ScoreCard";
import { targetLabel } from "./score-display";
import { SpeedTestCard as SpeedTestCardView } from "./SpeedTestCard";
import { Splash } from "./Splash";
import { StatusBanners as StatusBannersView, UnsupportedScreen as UnsupportedScreenView } from "./StatusBanners";
import { TargetMatrix as TargetMatrixView } from "./TargetMatrix";
import { ToolsView as ToolsViewView } from "../tools/ToolsView";
import { GameServerPingDialog as GameServerPingDialogView } from "../game-server-ping/GameServerPingDialog";
import { useAppStatus } from "./use-app-status";
import { DiagnoseView as DiagnoseViewView } from "../diagnose/DiagnoseView";
import { nativeDiagnosis, useDiagnosisSession } from "../diagnose/diagnosis-session";
import { SiblingPanel as SiblingPanelView } from "../sibling/SiblingPanel";
import { useDashboardData } from "./use-dashboard-data";
import { PromoCard as PromoCardView } from "../promo/PromoCard";
import { promoPlatform } from "../../bridge/promo";

// The dashboard draws again on every monitor tick; each part below draws only when what it is
// given changed (the metrics keep every unchanged reading's record from one tick to the next).
const Header = memo(HeaderView);
const RangeBar = memo(RangeBarView);
const StatusBanners = memo(StatusBannersView);
const UnsupportedScreen = memo(UnsupportedScreenView);
const ScoreCard = memo(ScoreCardView);
const ResponsivenessCard = memo(ResponsivenessCardView);
const ReliabilityCard = memo(ReliabilityCardView);
const TargetMatrix = memo(TargetMatrixView);
const SpeedTestCard = memo(SpeedTestCardView);
const PromoCard = memo(PromoCardView);
const IncidentLog = memo(IncidentLogView);
const SettingsPanel = memo(SettingsPanelView);
const ToolsView = memo(ToolsViewView);
const DiagnoseView = memo(DiagnoseViewView);
const GameServerPingDialog = memo(GameServerPingDialogView);
const SiblingPanel = memo(SiblingPanelView);
const NO_READINGS: TargetReading[] = [];

declare global {
  interface Window {
    // When the latency chart last took new data and how long that took; read by the browser
    // benchmark.
    __vessaChartDraws?: { ms: number; at: number; points: number }[];
  }
}

export function DashboardRoot() {
  const { mode, transport } = platform();
  // Without a display the program's windows are browser tabs: the buttons that open a window
  // open its view in a tab of its own.
  const inTab = transport?.inTab === true;
  const [tabRefused, setTabRefused] = useState(false);
  const { code, dashboard: { table, format } } = useLanguage();
  const [expert] = useExpertMode();
  const [activeId, setActiveId] = useState("wan");
  const [range, setRange] = useState<HistoryRange>("5m");
  const [incidentsOpen, setIncidentsOpen] = useState(false);
  const [settingsOpen, setSettingsOpen] = useState(false);
  const [toolsOpen, setToolsOpen] = useState(false);
  const [gamePingOpen, setGamePingOpen] = useState(false);
  const [diagnoseOpen, setDiagnoseOpen] = useState(false);
  const diagnosis = useDiagnosisSession(nativeDiagnosis);
  // The site-blocking panel is built the first time it opens and then only hidden.
  const [siblingOpen, setSiblingOpen] = useState(false);
  const [siblingBuilt, setSiblingBuilt] = useState(false);
  // Making the dashboard inert drops its focus, so the opener is remembered and focused again on closing.
  const siblingOpener = useRef<Element | null>(null);
  useEffect(() => {
    if (siblingOpen || !(siblingOpener.current instanceof HTMLElement)) return;
    siblingOpener.current.focus({ preventScroll: true });
    siblingOpener.current = null;
  }, [siblingOpen]);
  const data = useDashboardData(activeId, range);
  const updates = useAppStatus(mode === "desktop");
  const notice = mode === "browser" ? table.noticeBrowser : mode === "android-shell" ? table.noticeAndroid : null;
  const label = targetLabel(activeId, data.targets, table);
  const metrics = data.metrics;

  // Also what a diagnosis finding that offers the panel calls.
  const openSibling = useCallback(() => {
    siblingOpener.current = document.activeElement;
    setSiblingBuilt(true);
    setSiblingOpen(true);
  }, []);

  const pick = useCallback((id: string) => {
    setActiveId(id);
    dashboard.setActiveTarget(id).catch(() => undefined);
  }, []);

  const actions = useMemo<HeaderActions>(() => ({
    // The desktop app opens a window of its own; elsewhere the view opens in this page.
    gamePing: () => {
      if (mode !== "desktop") return setGamePingOpen(true);
      if (inTab && !openViewInTab("game-server-ping")) {
        // No tab could be opened: the view opens in this page, as outside the app.
        setTabRefused(true);
        return setGamePingOpen(true);
      }
      dashboard.openGameServerPingWindow().catch(() => undefined);
    },
    mini: mode === "desktop" ? () => {
      if (inTab && !openViewInTab("widget")) return setTabRefused(true);
      dashboard.enterWidgetMode().catch(() => undefined);
    } : undefined,
    settings: () => setSettingsOpen(true),
    diagnose: () => setDiagnoseOpen(true),
    sibling: openSibling,
    tools: () => setToolsOpen(true),
  }), [mode, inTab, openSibling]);

  const openIncidents = useCallback(() => setIncidentsOpen(true), []);
  const closeIncidents = useCallback(() => setIncidentsOpen(false), []);
  const closeSettings = useCallback(() => setSettingsOpen(false), []);
  const closeTools = useCallback(() => setToolsOpen(false), []);
  const closeDiagnose = useCallback(() => setDiagnoseOpen(false), []);
  const closeGamePing = useCallback(() => setGamePingOpen(false), []);
  const closeSibling = useCallback(() => setSiblingOpen(false), []);
  const activeHistory = useRef(data.histories.active);
  activeHistory.current = data.histories.active;
  const chartDrawn = useCallback((ms: number) => {
    const draws = (window.__vessaChartDraws ??= []);
    draws.push({ ms, at: performance.now(), points: activeHistory.current.length });
    if (draws.length > 100) draws.shift();
  }, []);

  return (
    <RootFrame root="dashboard">
      <Splash ready={metrics !== null} />
      <div class="dashboard" inert={siblingOpen}>
        <Header
          geo={data.geo}
          publicIp={data.publicIp}
          adapter={metrics?.networkInterface ?? null}
          expert={expert}
          targets={data.targets}
          activeId={activeId}
          onPick={pick}
          actions={actions}
        />
        <RangeBar range={range} onRange={setRange} incidentCount={data.incidentCount} openIncidents={openIncidents} />
        <StatusBanners updates={updates} pingMode={data.pingMode} table={table} />
        {tabRefused && (
          <p class="notice notice-warn tone-box tone-warn" role="status" data-notice="tab-refused">
            {table.tabRefused}
          </p>
        )}
        {notice !== null && (
          <p class="notice notice-warn tone-box tone-warn" role="status" data-notice={mode}>
            {notice}
          </p>
        )}
        <main class="dash-grid">
          <div class="dash-grid-score">
            <ScoreCard
              score={data.rangeScore}
              targetLabel={label}
              rangeLabel={format(table.lastRange, { range: rangeText(range, table) })}
              reading={metrics?.activeTarget ?? null}
              criteria={data.criteria}
            />
          </div>
          <div class="dash-grid-cards">
            <ResponsivenessCard
              gateway={metrics?.gateway ?? null}
              wan={metrics?.wan ?? null}
              active={metrics?.activeTarget ?? null}
              histories={data.histories}
              activeId={activeId}
              activeLabel={label}
            />
            <ReliabilityCard
              reading={metrics?.activeTarget ?? null}
              label={label}
              history={data.histories.active}
              onChartDrawn={chartDrawn}
            />
            <TargetMatrix targets={data.targets} readings={metrics?.targets ?? NO_READINGS} hiddenGroups={data.hiddenGroups} />
            <SpeedTestCard />
          </div>
          <PromoCard host={promoPlatform} language={code} />
        </main>
      </div>
      <IncidentLog open={incidentsOpen} close={closeIncidents} onCount={data.setIncidentCount} />
      <SettingsPanel open={settingsOpen} close={closeSettings} onSaved={data.reload} />
      <ToolsView open={toolsOpen} close={closeTools} />
      <UnsupportedScreen updates={updates} table={table} />
      <DiagnoseView open={diagnoseOpen} close={closeDiagnose} targetId={activeId} session={diagnosis} openSibling={openSibling} />
      {(mode !== "desktop" || inTab) && <GameServerPingDialog open={gamePingOpen} close={closeGamePing} onTargetsChanged={data.reload} />}
      {siblingBuilt && <SiblingPanel open={siblingOpen} close={closeSibling} />}
    </RootFrame>
  );
}
