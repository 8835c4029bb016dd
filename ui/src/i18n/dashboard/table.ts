// The shape of the dashboard text table: the same keys in every language. Every text is a message
// (messages.ts): parameterised texts name their values in braces ({count}) and choose counted
// words with plural forms, so each language places and inflects them.
export interface DashboardTable {
  trayToggle: string;
  trayWidget: string;
  trayOverlay: string;
  trayQuit: string;
  trayTooltip: string;
  timeout: string;
  noticeBrowser: string;
  noticeAndroid: string;

  // Header and range bar.
  publicWan: string;
  publicWanShort: string;
  local: string;
  public: string;
  // The header's line for the adapter when the system has no default route.
  noAdapter: string;
  diagnose: string;
  diagnoseTitle: string;
  tools: string;
  toolsTitle: string;
  gamePing: string;
  gamePingTitle: string;
  kestrelinTitle: string;
  mini: string;
  miniTitle: string;
  settings: string;
  targetSelector: string;
  incidentLog: string;
  range1m: string;
  range5m: string;
  range1h: string;
  range24h: string;
  rangeLabel: string;
  lastRange: string;
  close: string;
  loading: string;

  // Score and readings.
  stateInstant: string;
  stateUnstable: string;
  stateDegraded: string;
  statusOnline: string;
  statusDegraded: string;
  statusDown: string;
  reasonLoss: string;
  reasonJitter: string;
  reasonLatency: string;
  reasonLow: string;
  vessaScore: string;
  ping: string;
  jitter: string;
  loss: string;
  scoreFormula: string;
  criteriaActive: string;
  criteriaStandard: string;
  criteriaSlow: string;
  criteriaCustom: string;
  criteriaSummary: string;
  responsivenessTitle: string;
  responsivenessWithTarget: string;
  responsivenessDefault: string;
  router: string;
  internet: string;
  internetRef: string;
  avg: string;
  best: string;
  worst: string;
  reliabilityTitle: string;
  reliabilityNote: string;
  latencyChart: string;
  targetMatrix: string;
  viewAll: string;
  groupPublicDns: string;
  groupGames: string;
  groupSocial: string;
  groupStreaming: string;
  groupCloud: string;
  less: string;
  more: string;
  waitingProbe: string;
  allGroupsHidden: string;
  allTargets: string;
  noTargets: string;

  // Speed test card.
  speedTestTitle: string;
  mbpsDown: string;
  mbpsUp: string;
  runSpeedTest: string;
  testing: string;

  // Incident log.
  kindPacketLoss: string;
  kindHighLatency: string;
  kindHighJitter: string;
  recordedEvents: string;
  exportCsv: string;
  clear: string;
  clearLog: string;
  confirmClear: string;
  clickAgain: string;
  noIncidents: string;
  colTime: string;
  colTarget: string;
  colType: string;
  colDetail: string;

  // Settings panel.
  language: string;
  languageHint: string;
  systemDefault: string;
  leftToRight: string;
  rightToLeft: string;
  expertMode: string;
  expertModeHint: string;
  criteriaTitle: string;
  criteriaHint: string;
  criteriaStandardDesc: string;
  criteriaSlowDesc: string;
  criteriaCustomDesc: string;
  criteriaPingGood: string;
  criteriaPingBad: string;
  criteriaBadHint: string;
  criteriaJitterGood: string;
  criteriaLossGood: string;
  criteriaReset: string;
  dashGroups: string;
  dashGroupsHint: string;
  gameOverlay: string;
  overlayHint: string;
  showOverlay: string;
  targetToDisplay: string;
  opacity: string;
  miniWidget: string;
  widgetHint: string;
  showWidget: string;
  alwaysOnTop: string;
  openAsWidget: string;
  desktopOnly: string;
  customTargets: string;
  customHint: string;
  noCustom: string;
  removeTarget: string;
  namePh: string;
  hostPh: string;
  groupPh: string;
  probeMethod: string;
  probeAuto: string;
  addTarget: string;
  errNameHost: string;
  speedSizeTitle: string;
  speedSizeHint: string;
  sizeMetered: string;
  sizeDefault: string;
  sizeReliable: string;
  saveSettings: string;
  saving: string;

  // Floating windows.
  score: string;
  pinnedTitle: string;
  notPinnedTitle: string;
  openDashboard: string;
  hideWidget: string;
  jitterLossLine: string;
  waitingReading: string;
  hideOverlay: string;
  overlayOpacity: string;
  overlayTarget: string;
  openVessa: string;
  quitVessa: string;

  // Detail texts keyed "family.key" ("err.cannot_resolve", "unit.s").
  diagTexts: Record<string, string>;

  // Tools view and the basic tools.
  advancedTools: string;
  toolPing: string;
  toolTraceroute: string;
  toolPortCheck: string;
  toolDns: string;
  toolSystem: string;
  toolHistory: string;
  run: string;
  stop: string;
  hostOrIp: string;
  pings5: string;
  pingAdvanced: string;
  pingSize: string;
  pingTtl: string;
  pingTimeout: string;
  pingDontFragment: string;
  pingDontFragmentHint: string;
  sent: string;
  pingReceived: string;
  minLabel: string;
  avgLower: string;
  maxLabel: string;
  pingMdev: string;
  pingJitter: string;
  pingLast: string;
  pingTcpNote: string;
  pingCopy: string;

  // Tool history.
  allTools: string;
  noRuns: string;
  stopped: string;
  histPing: string;
  histAvg: string;
  histTrace: string;
  histReached: string;
  histNotReached: string;
  histPorts: string;
  histRecords: string;
  histTimeout: string;
  histOpen: string;
  histClosed: string;

  // System tool.
  overall: string;
  memory: string;
  ram: string;
  usage: string;
  gpuUnavailable: string;
  core: string;
  processes: string;
  cpu: string;
  process: string;
  pid: string;
  endShort: string;
  endTask: string;
  confirm: string;
  loadingProcesses: string;

  // Game-server ping.
  gameServerPing: string;
  noGames: string;
  gameNote: string;
  addToTargets: string;
  removeFromTargets: string;
  noRegions: string;
  pickGame: string;

  // Port Check and DNS Lookup.
  hostname: string;
  portsPh: string;
  errHostPort: string;
  portOpen: string;
  portClosed: string;
  colValue: string;
  colTtl: string;

  // Promotion card.
  promoOurs: string;
  promoSponsor: string;
  promoSupport: string;
  promoHide: string;
  promoOpen: string;

  // Status banners, the unsupported screen and self-update.
  updateAvailable: string;
  updateFailedShort: string;
  updateFailed: string;
  downloadInstead: string;
  updateNow: string;
  getUpdate: string;
  downloading: string;
  installing: string;
  later: string;
  unsupportedTitle: string;
  unsupportedBody: string;
  noticeMore: string;
  adminTitle: string;
  adminBanner: string;
  adminRestart: string;
  adminWaiting: string;
  adminCancelled: string;
  // The elevated restart failed because the system could not ask for the password.
  adminNoPrompt: string;
  // In place of the request: an administrator turned the permission off, so none is offered.
  adminTurnedOff: string;
  // A save in a browser tab when the folder the program saves in is not there.
  saveFolderMissing: string;

  // Dashboard in a browser tab of the program without a display.
  tabRefused: string;
}

// A language's file: the same keys, each optional while the file is marked partial.
export type DashboardTranslation = Partial<Omit<DashboardTable, "diagTexts">> & { diagTexts?: Record<string, string> };
