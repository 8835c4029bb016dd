// The shape of the site-blocking panel's text table: the same keys in every language. Groups are
// keyed by the data values they name (verdict codes, scope codes, categories); parameterised
// texts are functions of already formatted values, so each language places and inflects them.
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
  homeOnly: (country: string, network: string) => string;
  ok: (load: string) => string;
  okDnsSlow: (load: string) => string;
  dnsPoisoned: (addresses: string) => string;
  dnsFailed: string;
  // The two DNS verdicts when nothing but the system resolver was heard: what is known, no more.
  dnsFailedUnconfirmed: string;
  dnsPoisonedUnconfirmed: (addresses: string) => string;
  notFound: string;
  ipBlocked: string;
  tlsBlocked: string;
  tlsIntercepted: string;
  siteMisconfigured: string;
  dnsAndConnectionBlocked: (addresses: string) => string;
  certificateExpired: string;
  serverRefusedVpn: string;
  serverRefusedRegion: string;
  serverRefused: (status: string) => string;
  serverRefusedNoStatus: string;
  httpFailed: string;
  dnsTail: string;
  dnsTailWith: (address: string) => string;
}

export interface PanelTable {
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
  confirmDelete: (name: string) => string;
  add: string;
  addToMine: (list: string) => string;
  addPlaceholder: (example: string) => string;
  addedTo: (list: string) => string;
  notASite: string;
  importList: string;
  copyList: string;
  exportList: string;
  copied: string;
  siteList: (on: number, all: number) => string;
  resetList: string;
  selectAll: string;
  selectNone: string;
  builtinHint: string;
  emptyListHint: string;
  delete: string;
  countryListsTitle: string;
  countryListsHint: string;
  categories: Record<CategoryCode, string>;

  // Site checks.
  vpnWarning: string;
  run: (sites: number) => string;
  running: (done: number, total: number) => string;
  stop: string;
  // A run stopped before every site was checked: the note over its results, and the History tag.
  stoppedRun: string;
  stoppedTag: string;
  emptyTitle: string;
  emptyText: string;
  viewing: (time: string) => string;
  connection: string;
  cloudflareSees: (country: string) => string;
  unknownNetwork: string;
  checking: string;
  // The Internet or DNS card of a finished run whose step gave no answer.
  stepIncomplete: string;
  results: string;
  counts: (open: number, blocked: number, other: number) => string;
  testing: string;
  waiting: string;
  homeOnly: (country: string) => string;
  verdict: Record<VerdictCode, string>;
  verdictUnconfirmed: Record<"dns_failed" | "dns_poisoned", string>;
  explain: ExplainTexts;

  // Connectivity and DNS interception.
  internet: string;
  dns: string;
  scope: Record<ScopeCode, [string, string]>;
  internetWorks: string;
  testSitesOpen: (reached: number, total: number) => string;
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
  dnsInterceptor: (network: string) => string;
  dnsDeviceVia: (address: string, network: string) => string;
  dnsRouterVia: (address: string, network: string) => string;
  dnsRealNote: string;
  identity: Record<IdentityCode, string>;

  // Saved runs, import and export, sharing and the community view.
  noRuns: string;
  open: string;
  sitesCount: (n: number) => string;
  copyReport: string;
  exportText: string;
  exportJson: string;
  importTitle: string;
  importHint: string;
  fromFile: string;
  importTo: (name: string) => string;
  importAsNew: string;
  importNewName: string;
  imported: (n: number) => string;
  importRefused: (error: string) => string;
  exportFailed: (error: string) => string;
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
    send: string;
    noService: string;
    dropped: (error: string) => string;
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
    summary: (reports: number, networks: number, sites: number) => string;
    blockedOf: (blocked: number, reports: number) => string;
    note: (minReports: number) => string;
    openWeb: (host: string) => string;
    loading: string;
    emptyTitle: string;
    empty: (minReports: number) => string;
    turnOnSharing: string;
    sharingOn: string;
    unreachable: (host: string) => string;
    retry: string;
  };
}
