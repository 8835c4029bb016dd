// The shape of the site-blocking panel's text table: the same keys in every language. Groups are
// keyed by the data values they name (verdict codes, scope codes, categories). Every text is a
// message (messages.ts): parameterised texts name their values in braces ({sites}) and choose
// counted words with plural forms, so each language places and inflects them.
export type ScopeCode = "full" | "domestic_only" | "international_only" | "no_dns" | "offline";
export type VerdictCode =
  | "ok" | "not_found" | "certificate_expired" | "server_refused" | "dns_poisoned" | "dns_failed" | "ip_blocked"
  | "tls_blocked" | "tls_intercepted" | "site_misconfigured" | "dns_and_connection_blocked" | "http_failed";
export type CategoryCode =
  | "social" | "messaging" | "video" | "search" | "news" | "sanctions" | "vpn" | "other" | "developer"
  | "domestic" | "tavrin" | "cdn" | "custom";
export type IdentityCode = "genuine" | "impostor" | "no_answer" | "unknown";

// The explanations of a site's result; `dnsTail` is appended to the two DNS verdicts.
export interface ExplainTexts {
  homeOnly: string;
  ok: string;
  okDnsSlow: string;
  dnsPoisoned: string;
  dnsFailed: string;
  // The two DNS verdicts when nothing but the system resolver was heard: what is known, no more.
  dnsFailedUnconfirmed: string;
  dnsPoisonedUnconfirmed: string;
  notFound: string;
  ipBlocked: string;
  tlsBlocked: string;
  tlsIntercepted: string;
  siteMisconfigured: string;
  dnsAndConnectionBlocked: string;
  certificateExpired: string;
  serverRefusedVpn: string;
  serverRefusedRegion: string;
  serverRefused: string;
  serverRefusedNoStatus: string;
  httpFailed: string;
  dnsTail: string;
  dnsTailWith: string;
}

export interface SiblingTable {
  // Frame.
  tabTest: string;
  tabHistory: string;
  tabAll: string;
  tabAbout: string;
  settings: string;
  close: string;
  about: { title: string; points: string[]; accept: string };

  // Site lists.
  testTitle: string;
  listLabel: string;
  listGeneral: string;
  listMine: string;
  newList: string;
  newListName: string;
  create: string;
  save: string;
  cancel: string;
  rename: string;
  deleteList: string;
  confirmDelete: string;
  add: string;
  addToMine: string;
  addPlaceholder: string;
  addedTo: string;
  notASite: string;
  importList: string;
  copyList: string;
  exportList: string;
  copied: string;
  siteList: string;
  resetList: string;
  selectAll: string;
  selectNone: string;
  builtinHint: string;
  emptyListHint: string;
  // Why the list's controls are locked while it is being tested.
  listLocked: string;
  delete: string;
  countryListsTitle: string;
  countryListsHint: string;
  categories: Record<CategoryCode, string>;

  // Site checks.
  vpnWarning: string;
  run: string;
  running: string;
  stop: string;
  // A run stopped before every site was checked: the note over its results, and the History tag.
  stoppedRun: string;
  stoppedTag: string;
  emptyTitle: string;
  emptyText: string;
  // The finished run's heading: the list it tested and when.
  viewing: string;
  connection: string;
  cloudflareSees: string;
  unknownNetwork: string;
  checking: string;
  // The Internet or DNS card of a finished run whose step gave no answer.
  stepIncomplete: string;
  results: string;
  counts: string;
  testing: string;
  waiting: string;
  homeOnly: string;
  verdict: Record<VerdictCode, string>;
  verdictUnconfirmed: Record<"dns_failed" | "dns_poisoned", string>;
  explain: ExplainTexts;

  // Connectivity and DNS interception.
  internet: string;
  dns: string;
  scope: Record<ScopeCode, [string, string]>;
  internetWorks: string;
  testSitesOpen: string;
  home: string;
  world: string;
  testSitesGroup: string;
  domesticSitesGroup: string;
  internationalSitesGroup: string;
  ownTestSites: string;
  changeTestSites: string;
  sitesTitle: string;
  sitesHint: string;
  sitesDomesticLabel: string;
  sitesInternationalLabel: string;
  sitesPerLine: string;
  sitesRule: string;
  sitesReset: string;
  dnsClean: string;
  dnsCatchAll: string;
  dnsRedirected: string;
  dnsInterceptor: string;
  dnsDeviceVia: string;
  dnsRouterVia: string;
  dnsRealNote: string;
  identity: Record<IdentityCode, string>;

  // Saved runs, import and export, sharing and the community view.
  noRuns: string;
  open: string;
  // "Open" was pressed on a saved run while a run is going.
  historyBusy: string;
  sitesCount: string;
  copyReport: string;
  exportText: string;
  exportJson: string;
  importTitle: string;
  importHint: string;
  fromFile: string;
  importTo: string;
  importAsNew: string;
  importNewName: string;
  imported: string;
  importRefused: string;
  exportFailed: string;
  share: {
    title: string;
    points: string[];
    note: string;
    yes: string;
    no: string;
    toggle: string;
    toggleHint: string;
    historyDeleteAll: string;
    historyDeleteConfirm: string;
    preview: string;
    // The disclosure that shows the report as the data sent.
    previewData: string;
    send: string;
    noService: string;
    dropped: string;
    ask: {
      title: string;
      reason: string;
      sendThis: string;
      onlyThis: string;
      always: string;
      notNow: string;
      thanks: string;
      seeAll: string;
    };
  };
  explorer: {
    country: string;
    summary: string;
    blockedOf: string;
    note: string;
    openWeb: string;
    loading: string;
    emptyTitle: string;
    empty: string;
    turnOnSharing: string;
    sharingOn: string;
    unreachable: string;
    retry: string;
  };
}
