import { describe, expect, it } from "vitest";
import { en } from "../../i18n/sibling/en";
import { dnsVerdict, internetSummary, resolverChips, siteReached } from "./network-cards";
import type { InterceptionReport, SiteReport } from "../../bridge/types";

const site = (name: string, reached: boolean): SiteReport => ({
  site: name, verdict: reached ? "ok" : "ip_blocked", tcp: { ok: reached }, tls: reached ? { ok: true } : null,
});

describe("the Internet card", () => {
  it("says the internet works with the international counts when there are no domestic sites", () => {
    const international = [true, true, false, true, true].map((ok, i) => site(`s${i}.example`, ok));
    expect(internetSummary({ scope: "full", domestic: [], international, internationalReached: 4 }, en)).toEqual({
      title: "Internet works", sentence: "4 of 5 test sites open.", tone: "good", split: null,
    });
  });

  it.each([
    ["domestic_only", "National internet only", "bad"],
    ["international_only", "International only", "warn"],
    ["no_dns", "No DNS answers", "bad"],
    ["offline", "Offline", "bad"],
    ["full", "Full internet", "good"],
  ])("scope %s with domestic sites reads %s in the %s tone, with the split", (scope, title, tone) => {
    const summary = internetSummary({
      scope, domestic: [site("d.example", true), site("e.example", false)], domesticReached: 1,
      international: [site("i.example", false)], internationalReached: 0,
    }, en);
    expect(summary).toMatchObject({ title, tone, split: "domestic 1/2 · international 0/1" });
    expect(summary.sentence).toBe(en.scope[scope as keyof typeof en.scope][1]);
  });

  it.each<[string, SiteReport, boolean]>([
    ["TCP and TLS", { site: "a", verdict: "ok", tcp: { ok: true }, tls: { ok: true } }, true],
    ["TCP and an HTTP step after a failed TLS", { site: "a", verdict: "x", tcp: { ok: true }, tls: { ok: false }, http: { status: 403 } }, true],
    ["TCP only", { site: "a", verdict: "x", tcp: { ok: true }, tls: { ok: false } }, false],
    ["no TCP", { site: "a", verdict: "x", tcp: { ok: false }, http: { status: 200 } }, false],
  ])("a test site with %s counts as reached: %s", (_name, report, reached) => {
    expect(siteReached(report)).toBe(reached);
  });
});

describe("the DNS card", () => {
  const server = (kind: string, address: string, identity: string, network?: string, country?: string) => ({
    server: { name: kind, address, kind }, identity, egress: network ? { network, country } : null,
  });

  it.each<[string, InterceptionReport, string]>([
    ["the native verdict first", { verdict: "catch_all", servers: [server("public", "1.1.1.1", "impostor")] }, "catch_all"],
    ["an impostor without a verdict", { unroutedAnswered: true, servers: [server("public", "1.1.1.1", "impostor")] }, "redirected"],
    ["an unrouted answer without a verdict", { unroutedAnswered: true, servers: [] }, "catch_all"],
    ["nothing odd", { unroutedAnswered: false, servers: [server("public", "8.8.8.8", "genuine")] }, "clean"],
  ])("takes %s", (_name, report, verdict) => {
    expect(dnsVerdict(report)).toBe(verdict);
  });

  it("shows a chip per checked server and the egress of unchecked local ones", () => {
    const chips = resolverChips({
      servers: [
        server("system", "192.168.1.1", "unknown", "Lab Net", "IR"),
        server("router", "192.168.1.254", "unknown", "Lab Net"),
        server("system", "10.0.0.53", "unknown"),
        server("public", "1.1.1.1", "impostor", "Other Net", "DE"),
        server("public", "8.8.8.8", "genuine"),
        server("public", "9.9.9.9", "no_answer"),
      ],
    }, en, "en");
    expect(chips).toEqual([
      { text: "This device's DNS 192.168.1.1 → \u2068Lab Net\u2069 (Iran)", tone: "neutral" },
      { text: "Router DNS 192.168.1.254 → Lab Net", tone: "neutral" },
      { text: "1.1.1.1 · fake", tone: "bad" },
      { text: "8.8.8.8 · real", tone: "good" },
      { text: "9.9.9.9 · no answer", tone: "warn" },
    ]);
  });
});
