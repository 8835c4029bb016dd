import { describe, expect, it } from "vitest";
import { parseExplorer } from "../../../bridge/sibling";
import { mostCommonVerdict, networkSections, readAggregate, shownGroups, summaryNumbers, verdictTone } from "./explorer";

const answer = parseExplorer(JSON.stringify({
  minReports: 2,
  countries: [{ country: "de", reports: 40, networks: 3, sites: 9 }],
  groups: [
    { country: "de", asn: 3320, network: "Telekom", site: "b.example", blocked: 2, reports: 4, verdicts: { ok: 2, ip_blocked: 2 } },
    { country: "DE", asn: 3320, network: "Telekom", site: "a.example", blocked: 2, reports: 2, verdicts: { dns_poisoned: 2 } },
    { country: "DE", asn: 3209, network: "Vodafone", site: "c.example", blocked: 5, reports: 5, verdicts: { tls_blocked: 5 } },
    { country: "FR", asn: null, site: "d.example", blocked: 0, reports: 1, verdicts: { ok: 1 } },
  ],
}));

describe("community view", () => {
  it("groups by network, most blocked first, sites by blocked count, then share, then name", () => {
    const aggregate = readAggregate(answer);
    const sections = networkSections(shownGroups(aggregate, "DE"), "en");
    expect(sections.map((section) => [section.name, section.blocked])).toEqual([["Vodafone", 5], ["Telekom", 4]]);
    expect(sections[1].sites.map((group) => group.site)).toEqual(["a.example", "b.example"]);
    expect(networkSections(shownGroups(aggregate, null), "en").map((section) => section.name)).toEqual(["Vodafone", "Telekom", null]);
  });

  it("takes the summary from the country's entry, else counts the shown groups", () => {
    const aggregate = readAggregate(answer);
    const de = shownGroups(aggregate, "DE");
    expect(summaryNumbers(aggregate, "DE", de, networkSections(de, "en"))).toEqual({ reports: 40, networks: 3, sites: 9 });
    const all = shownGroups(aggregate, null);
    expect(summaryNumbers(aggregate, null, all, networkSections(all, "en"))).toEqual({ reports: 12, networks: 3, sites: 4 });
  });

  it.each([
    [{ ok: 3, ip_blocked: 3 }, "ip_blocked"],
    [{ ip_blocked: 3, ok: 3 }, "ip_blocked"],
    [{ dns_failed: 2, ip_blocked: 2 }, "dns_failed"],
    [{ ok: 4, tls_blocked: 1 }, "ok"],
    [{}, null],
  ])("the most common of %o is %s", (verdicts, verdict) => {
    expect(mostCommonVerdict(verdicts)).toBe(verdict);
  });

  it("gives verdicts their tones", () => {
    expect(["ok", "http_failed", "not_found", "server_refused", null].map(verdictTone)).toEqual(["good", "bad", "muted", "warn", "faint"]);
  });

  it("reads a missing minimum as 0", () => {
    expect(parseExplorer("{}").minReports).toBe(0);
  });
});
