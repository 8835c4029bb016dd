// A stand-in native side for the site-blocking panel's views, installed before the page's script:
// sites answer by their name (open.*, blocked.*, cut.*), hold tests take a moment, the run store,
// exported files and sent reports live in local storage so that they outlive a reload, and every
// call is recorded in `__vessaCalls`.
export interface SiblingStandIn {
  // share_send answers as a build without report hosts does.
  noService?: boolean;
  promo?: boolean;
  holdDelayMs?: number;
}

export function installSiblingStandIn(options: SiblingStandIn): void {
  const host = window as unknown as Record<string, unknown>;
  const calls: { command: string; args: Record<string, unknown> }[] = [];
  host.__vessaCalls = calls;
  const stored = <T,>(key: string, fallback: T): T => JSON.parse(localStorage.getItem(key) ?? "null") ?? fallback;
  const store = (key: string, value: unknown) => localStorage.setItem(key, JSON.stringify(value));
  const wait = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

  const holdReport = (site: string) => {
    const cut = site.startsWith("cut.");
    const timeline = cut ? [[0, 6000], [100, 9000], [200, 1000], [300, 0], [400, 0]] : [[0, 40_000], [100, 90_000], [200, 120_000], [300, 80_000]];
    return {
      site, path: "/", largePath: "/large", address: "10.9.0.20", ms: cut ? 20_400 : 21_300,
      result: cut
        ? { code: "cut_after_bytes", resetLater: true, bytesBeforeCut: 16_000, msBeforeCut: 240, resetAfterMs: 4200, totalBytes: 16_000, controls: 2, controlsOk: 2 }
        : { code: "hold_ok", resetLater: false, totalBytes: 330_000, kbps: 12_500, controls: 0, controlsOk: 0 },
      connections: [{ index: 0, ok: true, tcpMs: 2, tlsMs: 9, openedMs: 11 }, { index: 1, ok: true, tcpMs: 3, tlsMs: 8, openedMs: 20_100 }],
      exchanges: [
        { conn: 0, phase: "burst", sent: true, sentMs: 11, firstByteMs: 30, lastByteMs: 250, doneMs: 20_011, bytes: 16_000, status: 200, end: cut ? "timeout" : "complete" },
        { conn: 1, phase: "control", sent: true, sentMs: 20_110, firstByteMs: 20_130, lastByteMs: 20_140, doneMs: 20_150, bytes: 900, status: 200, end: "complete" },
      ],
      timeline,
    };
  };

  const parseSites = (text: string): string[] => {
    let lines = text.split("\n");
    try {
      const found: string[] = [];
      const walk = (value: unknown, key = "") => {
        if (typeof value === "string" && key !== "name" && key !== "title") found.push(value);
        else if (Array.isArray(value)) value.forEach((item) => walk(item));
        else if (value && typeof value === "object") Object.entries(value).forEach(([k, v]) => walk(v, k));
      };
      const parsed = JSON.parse(text);
      if (parsed && typeof parsed === "object") {
        walk(parsed);
        lines = found;
      }
    } catch {
      // Plain text.
    }
    const sites: string[] = [];
    for (const line of lines.map((entry) => entry.trim())) {
      if (line === "" || line.startsWith("#")) continue;
      for (const piece of line.split(/[\s,;]+/)) {
        const site = piece.toLowerCase().replace(/^https?:\/\//, "").replace(/\/.*$/, "");
        if (/^[a-z0-9-]+(\.[a-z0-9-]+)+$/.test(site) && !sites.includes(site)) sites.push(site);
      }
    }
    return sites.slice(0, 200);
  };

  const answer = async (command: string, args: Record<string, unknown>): Promise<unknown> => {
    switch (command) {
      case "check_site": {
        const site = String(args.site);
        await wait(40);
        return { site, verdict: site.startsWith("blocked.") ? "ip_blocked" : "ok", ms: 120, loadMs: 110 };
      }
      case "hold_auto_sites":
        return ["cut.example"];
      case "hold_test": {
        const site = String((args.input as { site: string }).site);
        await wait(options.holdDelayMs ?? 300);
        return site.startsWith("cool.") ? { site, error: "cooldown" } : holdReport(site);
      }
      case "hold_compare":
        await wait(options.holdDelayMs ?? 300);
        return { site: args.site, control: args.control, address: "10.9.0.20", code: "cut_by_name", siteTest: holdReport(String(args.site)), controlTest: holdReport("open.control"), ms: 40_000 };
      case "network_context":
        return { country: "DE", asn: 64500, asOrganization: "Lab Net" };
      case "connection_info":
        return { country: "de" };
      case "save_run": {
        const runs = stored<Record<string, unknown>>("standin.runs", {});
        runs[String(args.id)] = args.run;
        store("standin.runs", runs);
        return null;
      }
      case "list_runs":
        return Object.entries(stored<Record<string, unknown>>("standin.runs", {}))
          .sort(([a], [b]) => Number(b) - Number(a))
          .map(([, run]) => run);
      case "delete_run": {
        const runs = stored<Record<string, unknown>>("standin.runs", {});
        delete runs[String(args.id)];
        store("standin.runs", runs);
        return null;
      }
      case "delete_all_runs":
        store("standin.runs", {});
        return null;
      case "write_export": {
        const files = stored<Record<string, string>>("standin.files", {});
        files[String(args.path)] = String(args.contents);
        store("standin.files", files);
        return null;
      }
      case "read_import": {
        const contents = stored<Record<string, string>>("standin.files", {})[String(args.path)];
        if (contents === undefined) throw "No such file or directory";
        if (contents.length > 1_000_000) throw "file too large for a site list";
        return contents;
      }
      case "parse_sites":
        return parseSites(String(args.text));
      case "normalize_site": {
        const sites = parseSites(String(args.input));
        return sites.length === 1 && !/\s/.test(String(args.input).trim()) ? sites[0] : null;
      }
      case "share_preview": {
        const run = args.run as { app: string; appVersion: string; country: string; results: { site: string; verdict: string; hold?: unknown }[]; holdOnly?: boolean };
        return {
          schema: run.holdOnly ? 2 : 1, app: run.app, appVersion: run.appVersion, day: "2026-12-15", listCountry: run.country, country: "DE",
          asn: 64500, networkName: "Lab Net", scope: null, dnsIntercepted: false, viaVpn: false, holdOnly: run.holdOnly === true,
          sites: run.results.map((result) => ({ site: result.site, verdict: result.verdict, ...(result.hold ? { hold: result.hold } : {}) })),
        };
      }
      case "share_send": {
        if (options.noService) throw "no report host";
        const report = args.report as { sites: { site: string }[] };
        if (report.sites.some((site) => site.site === "refused.example")) throw "the site refused.example may not be shared";
        store("standin.sent", [...stored<unknown[]>("standin.sent", []), report]);
        return { id: "r1", host: "https://maker.example" };
      }
      case "explorer_aggregate":
        if (options.noService) throw "no host";
        return JSON.stringify({
          minReports: 2,
          countries: [{ country: "DE", reports: 14, networks: 2, sites: 3 }, { country: "fr", reports: 3, networks: 1, sites: 1 }],
          groups: [
            { country: "DE", asn: 64500, network: "Lab Net", site: "blocked.example", blocked: 6, reports: 6, verdicts: { ip_blocked: 6 } },
            { country: "DE", asn: 64500, network: "Lab Net", site: "cut.example", blocked: 0, reports: 4, verdicts: { ok: 4 } },
            { country: "DE", asn: 64501, network: "<img src=x onerror=alert(1)>", site: "a-very-long-site-name-that-goes-on.example", blocked: 2, reports: 4, verdicts: { ok: 2, tls_blocked: 2 } },
          ],
        });
      case "promo_pick":
        return options.promo
          ? { kind: "house", id: "p1", name: "example radio", pitch: { en: "Listen to stations from everywhere, without ads." }, url: "https://example.com/radio", label: null, iconDataUri: null }
          : null;
      case "plugin:dialog|save":
        return `/saved/${String((args.options as { defaultPath: string }).defaultPath)}`;
      default:
        return null;
    }
  };

  host.__VESSA__ = {
    label: "main",
    transport: "websocket",
    // A build without report hosts names no maker's site either.
    build: { version: "0.9.98", makerOrigin: options.noService ? null : "https://tavrin.app" },
    invoke: (command: string, args: Record<string, unknown> = {}) => {
      calls.push({ command, args });
      return answer(command, args).then((value) => structuredClone(value));
    },
    listen: () => Promise.resolve(() => undefined),
    channel: () => "__CHANNEL__:1",
    closeChannel: () => undefined,
  };
}
