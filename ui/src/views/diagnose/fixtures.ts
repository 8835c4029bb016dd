// Fixed reports for the tests: a line cut at the provider with personal data in its raw lines,
// a healthy one, and the largest report the view can get.
import type { CheckOutcome, DiagnosisReport, Finding, PathHop } from "../../bridge/diagnosis-records";

const done = (id: CheckOutcome["id"]): CheckOutcome => ({ id, status: "done", reason: null });

export function cutLineReport(): DiagnosisReport {
  return {
    generatedAtMs: Date.UTC(2026, 11, 15, 5, 30, 7),
    verdict: { severity: "problem", what: { kind: "no_internet" } },
    findings: [
      { severity: "problem", what: { kind: "path_stops", hop: 3, ip: "198.51.100.1", segment: "provider" },
        causes: ["router_overloaded"], steps: ["restart_router", "check_modem_lights", "contact_isp"], goto: null },
      { severity: "warning", what: { kind: "dns_nxdomain_rewritten", address: "203.0.113.98" },
        causes: ["search_redirect"], steps: ["use_public_dns"], goto: null },
      { severity: "info", what: { kind: "sites_unreachable", failed: 2, total: 5 }, causes: [], steps: ["open_kestrelin"], goto: "kestrelin" },
      { severity: "ok", what: { kind: "router_ok", latency_ms: 3.24, jitter_ms: 0.51, loss_pct: 0 }, causes: [], steps: [], goto: null },
      { severity: "ok", what: { kind: "mtu_ok" }, causes: [], steps: [], goto: null },
    ],
    checks: [
      done("link"), done("router"), done("internet"), done("login"), done("dns"),
      { id: "ipv6", status: "unavailable", reason: "no_internet" },
      { id: "mtu", status: "unavailable", reason: null },
      done("path"),
      { id: "reach", status: "failed", reason: null },
      { id: "speed", status: "unavailable", reason: "no_internet" },
    ],
    network: {
      link: "wifi", name: "wlan0", localIp: "192.168.1.20", gatewayIp: "192.168.1.1", publicIp: "203.0.113.7",
      country: "PT", isp: "Example Fibre", pingMode: "icmp", vpnActive: false,
      wifi: { signalDbm: -61, signalPct: 78, linkSpeedMbps: 433, frequencyMhz: 5180 }, cellular: null,
      linkSpeedMbps: 433, dnsServers: ["192.168.1.1", "2001:db8:1::1"],
    },
    router: { avgMs: 3.24, jitterMs: 0.51, lossPct: 0 },
    internet: null,
    target: { id: "steam", label: "Steam", stats: null },
    dns: { systemMs: 23.4, publicMs: 4.5, namesOk: 3, namesTotal: 3 },
    // The trace keeps whole milliseconds; the router answered in less than one.
    path: [
      { ttl: 1, ip: "192.168.1.1", rttMs: 0, reached: false, segment: "home" },
      { ttl: 2, ip: "203.0.113.7", rttMs: 8, reached: false, segment: "provider" },
      { ttl: 3, ip: "198.51.100.1", rttMs: 12, reached: false, segment: "provider" },
      { ttl: 4, ip: null, rttMs: null, reached: false, segment: "unknown" },
    ],
    speed: null,
    proxy: null,
    raw: [
      { key: "public_ip", value: "203.0.113.7 (203-0-113-7.dsl.example.net)" },
      { key: "local_ip", value: "192.168.1.20" },
      { key: "wifi", value: "ssid=\"Home <b>Net</b>\", bssid=a4:2b:b0:11:22:33, signal 78%" },
    ],
  };
}

export function healthyReport(): DiagnosisReport {
  const base = cutLineReport();
  return {
    ...base,
    verdict: { severity: "ok", what: { kind: "all_good" } },
    findings: [
      { severity: "ok", what: { kind: "router_ok", latency_ms: 2.6, jitter_ms: 0.3, loss_pct: 0 }, causes: [], steps: [], goto: null },
      { severity: "ok", what: { kind: "internet_ok", latency_ms: 23.8, jitter_ms: 1.9, loss_pct: 0 }, causes: [], steps: [], goto: null },
      { severity: "ok", what: { kind: "dns_ok", system_ms: 12 }, causes: [], steps: [], goto: null },
      { severity: "ok", what: { kind: "speed_ok", download_mbps: 87.3, upload_mbps: 21.4 }, causes: [], steps: [], goto: null },
    ],
    checks: (["link", "router", "internet", "login", "dns", "ipv6", "mtu", "path", "reach", "speed"] as const).map(done),
    internet: { avgMs: 23.8, jitterMs: 1.9, lossPct: 0 },
    target: null,
    speed: { downloadMbps: 87.3, uploadMbps: 21.4, idleMs: 23, loadedMs: 41.5 },
    path: base.path.slice(0, 3).concat([{ ttl: 4, ip: "1.1.1.1", rttMs: 23, reached: true, segment: "beyond" }]),
  };
}

// The most a real run draws: two dozen findings (each kind comes at most once, and no run meets
// more than a few checks' worth of them), every card with causes and steps, a 30-hop route, the
// proxy box and many raw lines.
export function largestReport(): DiagnosisReport {
  const base = cutLineReport();
  const severities = ["problem", "warning", "info", "ok"] as const;
  const findings: Finding[] = Array.from({ length: 24 }, (_, index) => ({
    severity: severities[index % 4],
    what: { kind: "internet_unstable", latency_ms: 40 + index, jitter_ms: 12.5, loss_pct: 3.3 },
    causes: ["router_overloaded", "search_redirect", "plan_limit"],
    steps: ["restart_router", "check_modem_lights", "enable_sqm", "contact_isp"],
    goto: index % 8 === 0 ? "kestrelin" : null,
  }));
  const path: PathHop[] = Array.from({ length: 30 }, (_, index) => ({
    ttl: index + 1, ip: index % 5 === 4 ? null : `198.51.100.${index + 1}`, rttMs: index % 5 === 4 ? null : Math.floor(1.5 * index),
    reached: index === 29, segment: index < 2 ? "home" : index < 10 ? "provider" : "beyond",
  }));
  const raw = Array.from({ length: 120 }, (_, index) => ({ key: `line_${index}`, value: `value ${index} `.repeat(6) }));
  return {
    ...base,
    findings,
    path,
    raw: [...base.raw, ...raw],
    proxy: {
      config: { underVpn: true }, localPorts: [10808],
      check: { host: "proxy.example", port: 3128, kind: "http", tcpMs: 4, outcome: "proxy_ok", roundTripMs: 80, target: "example.com" },
      pac: { host: "wpad.example", fetched: true, ms: 12 }, exit: null,
    },
  };
}
