// Saved runs, import and export, sharing and the community view: English texts of the
// site-blocking panel, folded into the panel's table.
const plural = (n: number, one: string, many: string) => (n === 1 ? one : many);

export const enHD = {
  noRuns: "No tests yet.",
  open: "Open",
  delete: "Delete",
  cancel: "Cancel",
  close: "Close",
  sitesCount: (n: number) => `${n} ${plural(n, "site", "sites")}`,
  counts: (open: number, blocked: number, other: number) => `${open} open · ${blocked} blocked · ${other} other`,
  unknownNetwork: "Unknown network",
  listGeneral: "General",
  copyReport: "Copy report",
  copied: "Copied",
  exportText: "Export text",
  exportJson: "Export JSON",
  viewing: (dateTime: string) => `Test of ${dateTime}`,
  connection: "Connection",
  internet: "Internet",
  dns: "DNS",
  importList: "Import list",
  exportList: "Export list",
  importTitle: "Import a site list",
  importHint: "Paste the list here: one site per line, or separated by spaces or commas. Lines starting with # are ignored.",
  fromFile: "From file",
  importTo: (name: string) => `Add to "${name}"`,
  importAsNew: "Import as a new list",
  importNewName: "Name for the new list",
  imported: (n: number) => `${n} new ${plural(n, "site", "sites")} added`,
  importRefused: (error: string) => `The file could not be read: ${error}`,
  exportFailed: (error: string) => `The file could not be written: ${error}`,
  tabAll: "All results",
  share: {
    title: "Share results automatically?",
    points: [
      "Sent after each test: the country and network (provider) your connection was in at test time, the day (not the time), the app and its version, the type of site list, and the result for each site.",
      "Never sent: your IP address, device identifiers, your name or any account.",
      "The app then connects to our server after each test. Your internet provider, and in some countries the authorities, can see that connection. A VPN does not always hide that the app is running. Running these tests and sharing the results can be risky in some countries; decide for yourself.",
      "Reports are anonymous. They are published once an hour, together with the other reports of that hour. On a small network yours may be the only one in that hour. Nothing links a report to you or your device, so it cannot be found again or deleted afterwards.",
    ],
    note: "You can change this any time in Settings. If you close this screen without choosing, nothing is shared.",
    yes: "Yes, share automatically",
    no: "No",
    toggle: "Share results automatically",
    toggleHint: "Off: nothing is ever sent. On: after each test the report is sent in the background; if that fails, it is kept and sent later.",
    historyDeleteAll: "Delete all history",
    historyDeleteConfirm: "Delete all saved tests from this device? This cannot be undone.",
    preview: "This is exactly what will be sent:",
    send: "Send",
    noService: "This build has no report service configured: nothing is sent and nothing can be loaded.",
    dropped: (error: string) => `A waiting report was refused and removed from the queue: ${error}`,
    ask: {
      title: "Share this result?",
      reason: "Your result helps people in your country and around the world see which sites are blocked right now. It is anonymous: your IP address is never stored.",
      sendThis: "Send this result",
      onlyThis: "Only this result",
      always: "Always send",
      notNow: "Not now",
      thanks: "Thank you for sharing.",
      seeAll: "See the results of all users",
    },
  },
  explorer: {
    country: "Country",
    summary: (r: number, n: number, s: number) =>
      [`${r} ${plural(r, "report", "reports")}`, `${n} ${plural(n, "network", "networks")}`, `${s} ${plural(s, "site", "sites")}`].join(" · "),
    blockedOf: (b: number, r: number) => `blocked ${b} of ${r} ${plural(r, "report", "reports")}`,
    note: (minReports: number) =>
      minReports > 1
        ? `Updated every hour. A site appears for a network only when at least ${minReports} reports cover it. Anonymous: no IP addresses are stored.`
        : "Updated every hour. Anonymous: no IP addresses are stored.",
    openWeb: (host: string) => `Open on ${host}`,
    loading: "Loading the results of all users...",
    emptyTitle: "No results to show yet",
    empty: (minReports: number) =>
      minReports > 1
        ? `Results appear here once at least ${minReports} people have tested the same site on the same network. The list is updated every hour. Sharing your results helps it fill up.`
        : "Nobody has shared a result from here yet. The list is updated every hour: a shared result appears after the next full hour. Sharing your results helps it fill up.",
    turnOnSharing: "Share results automatically",
    sharingOn: "Automatic sharing is on. Thank you.",
    unreachable: (host: string) => `Could not reach ${host}. In some countries it is blocked or the connection is slow. Try again later.`,
    retry: "Retry",
  },
};

// The texts these views read; the panel's table of every language has this shape.
export type PanelTextsHD = typeof enHD;
