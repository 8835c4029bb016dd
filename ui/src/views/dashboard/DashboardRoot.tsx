// The main window: header, range bar, banners, the card grid and the drawers, fed by the
// dashboard's data flow.
import { useEffect, useRef, useState } from "preact/hooks";
import { dashboard, platform } from "../../bridge";
import { openViewInTab } from "../../bridge/window";
import type { HistoryRange } from "../../bridge/types";
import { useLanguage } from "../../i18n/LanguageProvider";
import { useExpertMode } from "../../theme/hooks";
import { IncidentLog } from "../incidents/IncidentLog";
import { RootFrame } from "../RootFrame";
import { SettingsPanel } from "../settings/SettingsPanel";
import "./dashboard.css";
import { Header } from "./Header";
import { RangeBar, rangeText } from "./RangeBar";
import { ReliabilityCard } from "./ReliabilityCard";
import { ResponsivenessCard } from "./ResponsivenessCard";
import { ScoreCard } from "./ScoreCard";
import { targetLabel } from "./score-display";
import { SpeedTestCard } from "./SpeedTestCard";
import { Splash } from "./Splash";
import { StatusBanners, UnsupportedScreen } from "./StatusBanners";
import { TargetMatrix } from "./TargetMatrix";
import { ToolsView } from "../tools/ToolsView";
import { GameServerPingDialog } from "../game-server-ping/GameServerPingDialog";
import { useAppStatus } from "./use-app-status";
import { DiagnoseView } from "../diagnose/DiagnoseView";
import { nativeDiagnosis, useDiagnosisSession } from "../diagnose/diagnosis-session";
import { SiblingPanel } from "../sibling/SiblingPanel";
import { useDashboardData } from "./use-dashboard-data";
import { PromoCard } from "../promo/PromoCard";
import { promoPlatform } from "../../bridge/promo";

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
  const openSibling = () => {
    siblingOpener.current = document.activeElement;
    setSiblingBuilt(true);
    setSiblingOpen(true);
  };

  const pick = (id: string) => {
    setActiveId(id);
    dashboard.setActiveTarget(id).catch(() => undefined);
  };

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
          actions={{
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
          }}
        />
        <RangeBar range={range} onRange={setRange} incidentCount={data.incidentCount} openIncidents={() => setIncidentsOpen(true)} />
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
              onChartDrawn={(ms) => {
                const draws = (window.__vessaChartDraws ??= []);
                draws.push({ ms, at: performance.now(), points: data.histories.active.length });
                if (draws.length > 100) draws.shift();
              }}
            />
            <TargetMatrix targets={data.targets} readings={metrics?.targets ?? []} hiddenGroups={data.hiddenGroups} />
            <SpeedTestCard />
          </div>
          <PromoCard host={promoPlatform} language={code} />
        </main>
      </div>
      <IncidentLog open={incidentsOpen} close={() => setIncidentsOpen(false)} onCount={data.setIncidentCount} />
      <SettingsPanel open={settingsOpen} close={() => setSettingsOpen(false)} onSaved={data.reload} />
      <ToolsView open={toolsOpen} close={() => setToolsOpen(false)} />
      <UnsupportedScreen updates={updates} table={table} />
      <DiagnoseView open={diagnoseOpen} close={() => setDiagnoseOpen(false)} targetId={activeId} session={diagnosis} openSibling={openSibling} />
      {(mode !== "desktop" || inTab) && <GameServerPingDialog open={gamePingOpen} close={() => setGamePingOpen(false)} onTargetsChanged={data.reload} />}
      {siblingBuilt && <SiblingPanel open={siblingOpen} close={() => setSiblingOpen(false)} />}
    </RootFrame>
  );
}
