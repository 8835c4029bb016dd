import { describe, expect, it } from "vitest";
import { en } from "../../i18n/sibling/en";
import type { SiteReport } from "../../bridge/types";
import { countResults, explainResult, homeOnlyCountry, rawReport, resultLabel, resultTone } from "./verdicts";

const report = (verdict: string, extra: Partial<SiteReport> = {}): SiteReport => ({ site: "a.example", verdict, ...extra });
const inGermany = { network: { country: "DE", asn: 3320, asOrganization: "DT" } };
const publicOk = { server: { name: "Cloudflare", address: "1.1.1.1", kind: "public" }, answer: "ok", addresses: ["203.0.113.10"] };
const systemFake = { server: { name: "System", address: "192.168.1.1", kind: "system" }, answer: "fake", addresses: ["10.10.34.35"] };

describe("a result's explanation", () => {
  it.each<[string, SiteReport, string]>([
    ["ok with its load time", report("ok", { ms: 900, loadMs: 412 }), "Opens normally (412 ms)."],
    ["ok without a load time uses the total", report("ok", { ms: 900, loadMs: null }), "Opens normally (900 ms)."],
    ["ok with slow DNS", report("ok", { ms: 90, loadMs: 80, dnsSlow: true }), "Opens normally (80 ms). Your DNS was slow to answer."],
    ["a DNS lie names the fake addresses and a public resolver that works",
      report("dns_poisoned", { systemDns: { ok: true, addresses: ["10.10.34.35", "10.0.0.1"] }, worksWithOtherDns: true, otherDns: [systemFake, publicOk] }),
      "Likely filtered: your DNS answers with a fake address (10.10.34.35, 10.0.0.1) instead of the site's. It opens with its real address: changing DNS is enough (e.g. 1.1.1.1)."],
    ["working with another DNS but no public resolver said ok: the tail without an example",
      report("dns_failed", { worksWithOtherDns: true, otherDns: [systemFake, { ...publicOk, answer: "no_answer" }] }),
      "Your DNS gives no address for it, though the name exists. It opens with its real address: changing DNS is enough."],
    ["no DNS tail when other resolvers fail too, though encrypted DNS found the name",
      report("dns_failed", { worksWithOtherDns: false, doh: { ok: true, addresses: ["203.0.113.10"], via: "dns.example" } }),
      "Your DNS gives no address for it, though the name exists."],
    ["no DNS, and no other resolver could be asked: only what is known",
      report("dns_failed", { doh: { ok: false, addresses: [], error: "timeout" }, otherDns: [{ ...publicOk, answer: "timeout", addresses: [] }] }),
      "Your DNS gives no address for it, and no other resolver could confirm that the name exists. It may be misspelt, or blocked."],
    ["a private address that no other resolver confirmed may be a local name",
      report("dns_poisoned", { systemDns: { ok: true, addresses: ["192.168.1.20"], bogus: true }, doh: { ok: true, addresses: [], via: "dns.example" } }),
      "Your DNS answers with a private-network address (192.168.1.20), and no other resolver could confirm that the name exists elsewhere. It may be a name on your own network rather than a fake answer."],
    ["a public resolver faked too: still filtered",
      report("dns_poisoned", { systemDns: { ok: true, addresses: ["10.10.34.35"], bogus: true }, otherDns: [{ ...systemFake, server: publicOk.server }] }),
      "Likely filtered: your DNS answers with a fake address (10.10.34.35) instead of the site's."],
    ["refused with the VPN hint", report("server_refused", { http: { status: 403, hint: "vpn" } }), "The site answered but asks you to turn off your VPN."],
    ["refused with the region hint", report("server_refused", { http: { status: 451, hint: "region" } }),
      "The site answered but isn't available in your country (sanctions or geo-blocking)."],
    ["refused with a status", report("server_refused", { http: { status: 403 } }), "The site answered but refused you (HTTP 403): often sanctions or geo-blocking."],
    ["refused without a status", report("server_refused", { http: { error: "reset" } }), "The site answered but refused you: often sanctions or geo-blocking."],
    ["an unknown verdict says nothing", report("something_new"), ""],
  ])("%s", (_name, result, text) => {
    expect(explainResult(result, inGermany, en, "en")).toBe(text);
  });

  it("a blocked site on a Russian network seen from Germany is home-only, in the warn tone, yet counts as blocked", () => {
    const result = report("ip_blocked", { addressNetwork: { asn: 12389, name: "Rostelecom", country: "RU" } });
    expect(homeOnlyCountry(result, inGermany)).toBe("RU");
    expect(resultTone(result, true)).toBe("warn");
    expect(explainResult(result, inGermany, en, "en")).toBe(
      "This site is on a network in Russia (Rostelecom) and probably refuses visitors from outside that country; it isn't your network filtering it.");
    expect(countResults([result, report("ok")])).toEqual({ open: 1, blocked: 1, other: 0 });
  });

  it.each<[string, SiteReport, { network: { country?: string } | null }]>([
    ["seen from the same country", report("ip_blocked", { addressNetwork: { country: "RU" } }), { network: { country: "RU" } }],
    ["on a network of a country not known for it", report("ip_blocked", { addressNetwork: { country: "US" } }), inGermany],
    ["not blocked", report("ok", { addressNetwork: { country: "RU" } }), inGermany],
    ["without the run's network", report("tls_blocked", { addressNetwork: { country: "IR" } }), { network: null }],
    ["without the address's network", report("tls_blocked", { addressNetwork: null }), inGermany],
  ])("is not home-only %s", (_name, result, run) => {
    expect(homeOnlyCountry(result, run)).toBeNull();
  });

  it("a home-only DNS lie keeps its own explanation", () => {
    const result = report("dns_poisoned", { addressNetwork: { country: "CN", name: "x" }, systemDns: { ok: true, addresses: ["1.2.3.4"] },
      doh: { ok: true, addresses: ["203.0.113.10"], via: "dns.example" } });
    expect(explainResult(result, inGermany, en, "en")).toMatch(/^Likely filtered/);
  });
});

describe("tones and counts", () => {
  it.each([
    [undefined, false, "faint"], ["ok", false, "good"], ["tls_blocked", false, "bad"], ["tls_blocked", true, "warn"],
    ["not_found", false, "muted"], ["site_misconfigured", false, "muted"], ["certificate_expired", false, "warn"],
    ["server_refused", false, "warn"], ["http_failed", false, "bad"],
  ])("%s (home-only %s) is %s", (verdict, home, tone) => {
    expect(resultTone(verdict ? report(verdict) : undefined, home as boolean)).toBe(tone);
  });

  it("counts every verdict in one of three classes", () => {
    const seen = { doh: { ok: true, addresses: ["203.0.113.10"], via: "dns.example" } };
    const verdicts = ["ok", "ok", "dns_poisoned", "dns_failed", "ip_blocked", "tls_blocked", "tls_intercepted",
      "dns_and_connection_blocked", "http_failed", "not_found", "certificate_expired", "server_refused", "site_misconfigured"];
    expect(countResults(verdicts.map((verdict) => report(verdict, seen)))).toEqual({ open: 2, blocked: 7, other: 4 });
  });

  // Names nobody but the system resolver was asked about: 150 made-up names are not 150 blocked sites.
  it.each<[string, Partial<SiteReport>, boolean]>([
    ["encrypted DNS unreachable, public resolvers silent", { doh: { ok: false, error: "timeout" }, otherDns: [{ ...publicOk, answer: "timeout", addresses: [] }] }, false],
    ["encrypted DNS says the name does not exist", { doh: { ok: true, addresses: [], via: "dns.example" } }, false],
    ["a public resolver says the name does not exist", { otherDns: [{ ...publicOk, answer: "not_found", addresses: [] }] }, false],
    ["a literal address is no lookup elsewhere", { doh: { ok: true, addresses: ["10.0.0.1"], via: "literal" } }, false],
    ["encrypted DNS gave an address", { doh: { ok: true, addresses: ["203.0.113.10"], via: "dns.example" } }, true],
    ["a public resolver gave an address", { otherDns: [publicOk] }, true],
    ["an address was found to connect to", { address: "203.0.113.10" }, true],
    ["the site opened with another DNS", { worksWithOtherDns: true }, true],
  ])("a DNS verdict when %s counts as blocked: %s", (_name, extra, blocked) => {
    for (const verdict of ["dns_failed", "dns_poisoned"]) {
      const result = report(verdict, extra);
      expect(countResults([result]), verdict).toEqual({ open: 0, blocked: blocked ? 1 : 0, other: blocked ? 0 : 1 });
      expect(resultTone(result, false), verdict).toBe(blocked ? "bad" : "muted");
      expect(resultLabel(result, en), verdict).toBe(blocked ? en.verdict[verdict as "dns_failed"] : en.verdictUnconfirmed[verdict as "dns_failed"]);
    }
  });
});

describe("the raw report", () => {
  it("has a line per step that exists, in order", () => {
    const lines = rawReport(report("tls_intercepted", {
      systemDns: { ok: true, addresses: ["127.0.0.1"], bogus: true, ms: 12 },
      doh: { ok: true, addresses: [], via: "1.1.1.1" },
      otherDns: [systemFake],
      address: "203.0.113.14",
      addressNetwork: { asn: 64500, name: "Lab <b>Net</b>", country: "NL" },
      tcp: { ok: true, ms: 3 },
      tls: { ok: false, error: "certificate", certificate: "unknown_issuer", ms: 8 },
      http: { status: null, error: "not tried", hint: "bot_check", ms: 0 },
    }));
    expect(lines).toEqual([
      "DNS (system): 127.0.0.1  FAKE (12 ms)",
      "DNS (secure): no address via 1.1.1.1",
      "DNS System 192.168.1.1: fake 10.10.34.35",
      "Address: 203.0.113.14",
      "Network: AS64500 Lab <b>Net</b> (NL)",
      "TCP 443: ok (3 ms)",
      "TLS: FAIL certificate certificate=unknown_issuer (8 ms)",
      "HTTPS: FAIL not tried hint=bot_check (0 ms)",
    ]);
  });

  it("shows failed lookups and leaves out missing steps", () => {
    expect(rawReport(report("not_found", {
      systemDns: { ok: false, addresses: [], error: "NXDOMAIN", ms: 4 },
      doh: { ok: false, addresses: [], error: "timeout" },
    }))).toEqual(["DNS (system): FAIL NXDOMAIN (4 ms)", "DNS (secure): FAIL timeout"]);
  });
});
