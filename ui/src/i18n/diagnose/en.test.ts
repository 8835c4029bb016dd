// The English diagnosis table against what the native side can send: every id it emits has a
// text, no text waits for an id it no longer emits, and every placeholder of a finding, verdict or
// failure names a field that the finding, verdict or error carries. Then the texts as the view
// fills them.
import { describe, expect, it } from "vitest";
import { readNativeDiagnosis } from "../../test-support/native-diagnosis";
import { dashboardText } from "../dashboard-texts";
import { diagTextsEn } from "./en";

const native = readNativeDiagnosis();
const placeholders = (text: string) => [...text.matchAll(/\{([a-z0-9_]+)\}/g)].map((m) => m[1]);

// Texts a finding kind may show besides its title and found text.
const variants: Record<string, string[]> = {
  proxy_local_found: ["found_app"],
  vpn_active: ["found_country", "found_plain"],
};
// Fields the page derives before filling: the proxy app's name out of the ports' app names.
const derivedFields: Record<string, string[]> = { proxy_local_found: ["app"] };

function expectedIds(): string[] {
  return [
    ...native.kinds.flatMap((kind) =>
      ["title", "found", ...(variants[kind] ?? [])].map((part) => `finding.${kind}.${part}`),
    ),
    ...native.verdicts.map((kind) => `verdict.${kind}`),
    ...native.causes.map((cause) => `cause.${cause}`),
    ...native.steps.map((step) => `step.${step}`),
    ...native.checks.map((check) => `check.${check}`),
    "check.failed",
    ...native.reasons.map((reason) => `unavail.${reason}`),
    ...native.segments.flatMap((segment) => [`segment.${segment}`, `segment_short.${segment}`]),
    ...native.links.map((link) => `link.${link}`),
    ...native.errors.map((code) => `err.${code}`),
    ...native.severities.map((severity) => `ui.sev_${severity}`),
    ...native.proxyOutcomes.map((outcome) => `ui.proxy_status_${outcome.replace(/^proxy_/, "")}`),
  ];
}

// The families whose ids all stand for a native value.
const nativeFamilies = ["finding", "verdict", "cause", "step", "check", "unavail", "segment", "segment_short", "link", "err"];

describe("the English diagnosis table", () => {
  it("reads a plausible catalogue from the native sources", () => {
    // A reader that silently finds nothing would make every check below pass.
    for (const list of [native.kinds, native.verdicts, native.causes, native.steps, native.errors]) {
      expect(list.length).toBeGreaterThan(10);
    }
    expect(native.checks).toContain("speed");
    expect(native.reasons).toContain("no_ping");
    expect(native.segments).toContain("vpn");
    expect(native.links).toContain("none");
    expect(native.severities).toEqual(["problem", "warning", "info", "ok"]);
    expect(native.proxyOutcomes).toContain("proxy_auth_required");
    // An object literal, a helper's result, a variable with fields set later, and one merged from a helper.
    expect(native.kindFields.get("mtu_vpn")).toEqual(new Set(["mtu_bytes", "tunnel_mtu"]));
    expect(native.kindFields.get("router_ok")).toEqual(new Set(["latency_ms", "jitter_ms", "loss_pct"]));
    expect(native.kindFields.get("wifi_weak_signal")).toEqual(new Set(["signal_pct", "signal_dbm"]));
    expect(native.kindFields.get("target_slow")).toEqual(new Set(["label", "latency_ms", "jitter_ms", "loss_pct"]));
    expect(native.kindFields.get("web_blocked")).toEqual(
      new Set(["connect_ok", "connect_total", "sites_ok", "sites_total"]),
    );
    expect(native.kindFields.get("ping_filtered")).toEqual(new Set());
  });

  it("reads the same words the report writes for each enum value", () => {
    // The ids below are built from the enums; the report sends its text tables' words.
    expect(native.wireNames).toEqual({
      proxyOutcomes: native.proxyOutcomes,
      checks: native.checks,
      reasons: native.reasons,
      segments: native.segments,
      links: native.links,
      errors: native.errors,
    });
  });

  it("has a text for every id the native side emits", () => {
    expect(expectedIds().filter((id) => diagTextsEn[id] === undefined)).toEqual([]);
  });

  it("has no text for a value the native side does not know", () => {
    const expected = new Set(expectedIds());
    const stale = Object.keys(diagTextsEn).filter(
      (id) => nativeFamilies.includes(id.split(".")[0]) && !expected.has(id),
    );
    expect(stale).toEqual([]);
  });

  it("fills a finding's texts only from the fields its rules send", () => {
    const wrong: string[] = [];
    for (const kind of native.kinds) {
      const fields = new Set([...(native.kindFields.get(kind) ?? []), ...(derivedFields[kind] ?? [])]);
      for (const part of ["title", "found", ...(variants[kind] ?? [])]) {
        const id = `finding.${kind}.${part}`;
        for (const name of placeholders(diagTextsEn[id] ?? "")) if (!fields.has(name)) wrong.push(`${id} {${name}}`);
      }
    }
    expect(wrong).toEqual([]);
  });

  it("fills verdicts and failures only from their own fields, and nothing else at all", () => {
    const wrong: string[] = [];
    const check = (id: string, fields: Set<string> | undefined) => {
      for (const name of placeholders(diagTextsEn[id] ?? "")) if (!fields?.has(name)) wrong.push(`${id} {${name}}`);
    };
    native.verdicts.forEach((kind) => check(`verdict.${kind}`, native.verdictFields.get(kind)));
    native.errors.forEach((code) => check(`err.${code}`, native.errorFields.get(code)));
    expectedIds()
      .filter((id) => !/^(finding|verdict|err)\./.test(id))
      .forEach((id) => check(id, undefined));
    expect(wrong).toEqual([]);
  });
});

describe("diagnosis texts as the view fills them", () => {
  const en = dashboardText("en");
  const finding = (kind: string, data: Record<string, unknown>, part = "found") => en.diag(`finding.${kind}.${part}`, data);

  it.each([
    ["router_ok", { latency_ms: 3.24, jitter_ms: 0.51, loss_pct: 0 }, "Router: 3.2 ms delay, 0.5 ms jitter, 0.0% lost."],
    ["router_ok", { latency_ms: 12.6, jitter_ms: 0.51, loss_pct: 0 }, "Router: 13 ms delay, 0.5 ms jitter, 0.0% lost."],
    ["clock_skew", { skew_s: -125 }, "The time differs from the servers' time by 2 min 5 s. A wrong clock makes secure (HTTPS) connections fail."],
    ["clock_skew", { skew_s: 7170 }, "The time differs from the servers' time by 2 h. A wrong clock makes secure (HTTPS) connections fail."],
    ["clock_skew", { skew_s: 3600 }, "The time differs from the servers' time by 1 h. A wrong clock makes secure (HTTPS) connections fail."],
    ["clock_skew", { skew_s: 59.4 }, "The time differs from the servers' time by 59 s. A wrong clock makes secure (HTTPS) connections fail."],
    ["speed_slow_download", { download_mbps: 99.96, expected_mbps: 10 }, "The download speed is 100.0 Mbps. For this connection to count as fine it should reach at least 10.0 Mbps."],
    ["speed_slow_download", { download_mbps: 100, expected_mbps: 10 }, "The download speed is 100 Mbps. For this connection to count as fine it should reach at least 10.0 Mbps."],
    ["path_stops", { hop: 4, ip: "203.0.113.9", segment: "provider" }, "The last device that answered is hop 4 (203.0.113.9), in your provider's network. Nothing beyond it replied."],
    ["vpn_active", { name: "WireGuard", exit_country: null, exit_network: "" }, "Your traffic goes through WireGuard and leaves to the internet in — (—). The results describe that path."],
    ["mtu_black_hole", { mtu_bytes: 1280 }, "Only packets of up to 1280 bytes pass, and larger ones vanish without the notice that would make them smaller. Pings and name lookups work, but pages and downloads hang."],
  ])("%s with %j reads %j", (kind, data, expected) => {
    expect(finding(kind, data)).toBe(expected);
  });

  it("names the proxy app when the ports share one, and lists each port's app otherwise", () => {
    expect(finding("proxy_local_found", { app: "Clash", ports: "127.0.0.1:10808, 127.0.0.1:10809" }, "found_app")).toBe(
      "Clash is running a proxy on 127.0.0.1:10808, 127.0.0.1:10809. Only apps set to use it go through it; Vessa can't see which apps use it.",
    );
    expect(finding("proxy_local_found", { app: "", ports: "127.0.0.1:10808 (Clash), 127.0.0.1:10809" })).toBe(
      "Something accepts connections on 127.0.0.1:10808 (Clash), 127.0.0.1:10809, which is typical for a proxy app (v2ray, Clash, sing-box and similar). Only apps set to use it go through it; Vessa cannot tell which.",
    );
  });

  it("fills verdicts with their own data", () => {
    expect(en.diag("verdict.minor", { count: 3 })).toBe("Your internet works, with 3 things worth a look");
    expect(en.diag("verdict.slow_speed", { download_mbps: 4.25 })).toBe(
      "Your internet works, but it is slower than expected (4.3 Mbps)",
    );
  });

  it("keeps a missing field visible and shows an unknown kind by its id", () => {
    expect(finding("dns_slow", {})).toBe("Your DNS server takes {system_ms} to answer a name.");
    expect(en.diag("finding.brand_new.title")).toBe("finding.brand_new.title");
  });

  it("sets numbers, addresses, names and durations apart in right-to-left languages, but not segment names", () => {
    for (const code of ["fa", "ar", "ur"] as const) {
      const rtl = dashboardText(code);
      expect(rtl.diag("finding.dns_ok.found", { system_ms: 12 })).toContain("\u206812 ms\u2069");
      expect(rtl.diag("finding.vpn_active.title", { name: "Proton" })).toContain("\u2068Proton\u2069");
      const words = rtl.table.diagTexts;
      const route = rtl.diag("finding.path_stops.found", { hop: 2, ip: "10.0.0.1", segment: "home" });
      expect(route).toContain("\u206810.0.0.1\u2069");
      expect(route).toContain(words["segment.home"]);
      expect(route).not.toContain(`\u2068${words["segment.home"]}`);
      const clock = rtl.diag("finding.clock_skew.found", { skew_s: 125 });
      expect(clock).toContain(`\u20682 ${words["unit.min"]} 5 ${words["unit.s"]}\u2069`);
    }
  });
});
