// The shape of the dashboard text table: the same keys in every language.
export interface DashboardTable {
  trayToggle: string;
  trayWidget: string;
  trayOverlay: string;
  trayQuit: string;
  trayTooltip: (latency: string, score: string) => string;
  timeout: string;
  noticeBrowser: string;
  noticeAndroid: string;
  // Detail texts keyed "family.key" ("err.cannot_resolve", "unit.s").
  diagTexts: Record<string, string>;
}
