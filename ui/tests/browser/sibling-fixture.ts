// Fixed answers of the site-blocking panel's commands, shaped like the lab's censored network:
// one site per kind of blocking, a connectivity check and a DNS report with an impostor.
export type Report = Record<string, unknown>;

const dns = (addresses: string[], extra: Report = {}) => ({ ok: addresses.length > 0, ms: 14, addresses, bogus: false, error: addresses.length ? null : "NXDOMAIN", ...extra });
const doh = (addresses: string[]) => ({ ok: true, addresses, via: "1.1.1.1", error: null });
const step = (ok: boolean, ms: number, error: string | null = null) => ({ ok, ms, error });
const network = (country: string, name: string) => ({ asn: 64500, name, country });

function site(name: string, verdict: string, extra: Report = {}): Report {
  return {
    site: name, verdict, worksWithOtherDns: false, dnsDiffers: false, systemDns: dns(["203.0.113.10"]), doh: doh(["203.0.113.10"]),
    otherDns: [], address: "203.0.113.10", addressNetwork: network("NL", "Lab Hosting"), tcp: step(true, 21),
    tls: { ...step(true, 40), certificate: null }, http: { ok: true, ms: 80, status: 200, error: null, hint: null },
    ms: 160, loadMs: 141, dnsSlow: false, ...extra,
  };
}

const publicOk = { server: { name: "Cloudflare", address: "1.1.1.1", kind: "public" }, answer: "ok", addresses: ["203.0.113.10"] };

// Expected verdict label and row explanation beginning, per site.
export const PANEL_SITES: [string, Report, string][] = [
  ["healthy.example", site("healthy.example", "ok"), "opens"],
  ["bogon.example", site("bogon.example", "dns_poisoned", {
    systemDns: dns(["127.0.0.1"], { bogus: true }), worksWithOtherDns: true, dnsDiffers: true, otherDns: [publicOk],
  }), "fake DNS"],
  ["nxinject.example", site("nxinject.example", "dns_failed", { systemDns: dns([]), tcp: null, tls: null, http: null }), "no DNS"],
  ["missing.example", site("missing.example", "not_found", { systemDns: dns([]), doh: doh([]), address: null, addressNetwork: null, tcp: null, tls: null, http: null }), "no such site"],
  ["blackhole.example", site("blackhole.example", "ip_blocked", { tcp: step(false, 5000, "timed out"), tls: null, http: null }), "IP blocked"],
  ["sni.example", site("sni.example", "tls_blocked", { tls: { ...step(false, 30, "connection reset"), certificate: null }, http: null }), "SNI blocked"],
  ["untrusted.example", site("untrusted.example", "tls_intercepted", { tls: { ...step(false, 30, "certificate"), certificate: "unknown_issuer" }, http: null }), "fake cert"],
  ["expired.example", site("expired.example", "certificate_expired", { tls: { ...step(false, 30, "certificate"), certificate: "expired" }, http: null }), "expired cert"],
  ["botcheck.example", site("botcheck.example", "ok", { http: { ok: true, ms: 80, status: 403, error: null, hint: "bot_check" } }), "opens"],
  ["ru-only.example", site("ru-only.example", "ip_blocked", {
    addressNetwork: network("RU", "<img src=x onerror=window.__injected=1>"), tcp: step(false, 5000, "timed out"), tls: null, http: null,
  }), "Russia only"],
];

export const STARTER_LIST = [
  ...PANEL_SITES.map(([name], index) => ({ site: name, category: index < 5 ? "social" : index < 9 ? "news" : "other" })),
  { site: "cdn-a.example", category: "cdn", off: true },
  { site: "cdn-b.example", category: "cdn" },
];

export const PANEL_ANSWERS: Record<string, unknown> = {
  starter_list: STARTER_LIST,
  network_context: { country: "DE", asn: 3320, asOrganization: "Lab Telekom" },
  connection_info: { ip: "198.51.100.77", country: "IR", asn: 3320, asOrganization: "Lab Telekom", interface: "eth0", localIp: "192.168.1.100" },
  check_connectivity: {
    country: "DE", scope: "domestic_only", domesticReached: 2, internationalReached: 0, custom: false,
    domestic: [site("d1.example", "ok"), site("d2.example", "ok")],
    international: [site("i1.example", "ip_blocked", { tcp: step(false, 5000, "timed out"), tls: null, http: null }), site("i2.example", "tls_blocked", { tls: step(false, 20, "reset"), http: null })],
  },
  dns_interception: {
    unroutedAnswered: false, verdict: "redirected", interceptor: { ip: "198.51.100.53", asn: 64501, network: "Lab Transit", country: "DE" },
    servers: [
      { server: { name: "System", address: "192.168.1.1", kind: "system" }, identity: "unknown", detail: null, egress: { ip: "198.51.100.53", asn: 64501, network: "Lab Transit", country: "DE" } },
      { server: { name: "Cloudflare", address: "1.1.1.1", kind: "public" }, identity: "impostor", detail: "answered a question only it can answer wrongly", egress: null },
      { server: { name: "Google", address: "8.8.8.8", kind: "public" }, identity: "genuine", detail: null, egress: null },
    ],
  },
  default_controls: { domestic: ["d1.example", "d2.example"], international: ["i1.example", "i2.example"] },
  hold_auto_sites: [],
  list_runs: [],
  save_run: null,
  update_settings: null,
};

// Installed in the page: answers per site, each after `window.__siblingDelay` ms (0 by default).
// With `window.__siblingHold` set, no answer comes before the case calls `window.__siblingRelease()`:
// a case that looks at a run under way holds it open until it has looked, however slow the machine.
export function installSiblingAnswers(sites: [string, Report][]): void {
  const host = window as unknown as Record<string, unknown>;
  const reports = new Map(sites);
  let release = () => {};
  const released = new Promise<void>((resolve) => (release = resolve));
  host.__siblingRelease = () => release();
  const later = <T,>(value: () => T) => new Promise<T>((resolve, reject) => {
    setTimeout(async () => {
      if (host.__siblingHold) await released;
      try {
        resolve(value());
      } catch (error) {
        reject(error);
      }
    }, Number(host.__siblingDelay ?? 0));
  });
  host.__vessaAnswers = {
    check_site: ({ site }: { site: string }) => later(() => {
      const report = reports.get(site);
      if (!report) throw new Error(`no answer for ${site}`);
      return structuredClone(report);
    }),
    normalize_site: ({ input }: { input: string }) => (/^[a-z0-9.-]+\.[a-z]+$/i.test(input.trim()) ? input.trim().toLowerCase() : null),
    parse_sites: ({ text }: { text: string }) => text.split("\n").map((line) => line.trim()).filter((line) => /^[a-z0-9.-]+\.[a-z]+$/i.test(line)),
  };
}
