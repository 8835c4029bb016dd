import { describe, expect, it } from "vitest";
import { copiedText, offlineRows, reportRows, whoisErrorText, type RdapReport } from "./whois";

function report(overrides: Partial<RdapReport>): RdapReport {
  return {
    kind: "domain", error: null, httpStatus: null, registry: null, name: null, handle: null, country: null, registrar: null,
    created: null, updated: null, expires: null, status: [], nameservers: [], dnssec: null, rangeStart: null, rangeEnd: null,
    cidrs: [], ipType: null, org: null, asnStart: null, asnEnd: null, abuseEmail: null, ...overrides,
  };
}

describe("registration lookup rows", () => {
  it("lists an address's rows in their order", () => {
    const rows = reportRows(report({
      kind: "ip", name: "EXAMPLE-NET", rangeStart: "192.0.2.0", rangeEnd: "192.0.2.255", cidrs: ["192.0.2.0/24"],
      ipType: "ASSIGNED", org: "Example Org", country: "NL", created: "2001-02-03T00:00:00Z", handle: "NET-1",
      abuseEmail: "abuse@example.net", registry: "ripe", registrar: "ignored for addresses",
    }));
    expect(rows.map((row) => [row.label, row.value])).toEqual([
      ["Name", "EXAMPLE-NET"], ["Address range", "192.0.2.0 - 192.0.2.255"], ["CIDR", "192.0.2.0/24"], ["Type", "ASSIGNED"],
      ["Organisation", "Example Org"], ["Country", "NL"], ["Registered", "Feb 3, 2001"], ["Handle", "NET-1"],
      ["Abuse contact", "abuse@example.net"], ["Registry", "ripe"],
    ]);
  });

  it.each([
    [null, undefined],
    [false, "not signed"],
    [true, "signed"],
  ])("a domain with dnssec %j", (dnssec, shown) => {
    const rows = Object.fromEntries(reportRows(report({ dnssec, name: "example.com" })).map((row) => [row.label, row.value]));
    expect(rows["DNSSEC"]).toBe(shown);
  });

  it("keeps a date that cannot be read and lists status and name servers one per line", () => {
    const rows = reportRows(report({ created: "sometime in 1999", status: ["active", "client transfer prohibited"], nameservers: ["a.ns", "b.ns"] }));
    expect(rows.map((row) => [row.label, row.value])).toEqual([
      ["Registered", "sometime in 1999"], ["Status", "active\nclient transfer prohibited"], ["Name servers", "a.ns\nb.ns"],
    ]);
    expect(copiedText(rows)).toBe("Registered: sometime in 1999\nStatus: active\nclient transfer prohibited\nName servers: a.ns\nb.ns");
  });

  it.each([
    [13335, 13335, "AS13335"],
    [13335, null, "AS13335"],
    [64496, 64511, "AS64496 - AS64511"],
  ])("AS numbers %j to %j", (asnStart, asnEnd, text) => {
    expect(reportRows(report({ kind: "asn", asnStart, asnEnd }))[0]).toMatchObject({ label: "AS numbers", value: text });
  });

  it("shows the offline network's known fields", () => {
    expect(offlineRows({ asn: 13335, country: null, name: "CLOUDFLARENET" }).map((row) => [row.label, row.value])).toEqual([
      ["AS", "AS13335"], ["Organisation", "CLOUDFLARENET"],
    ]);
  });

  it.each([
    ["http_error", 503, "The registry answered with an error (HTTP 503)"],
    ["http_error", null, "The registry answered with an error (HTTP 0)"],
    ["timeout", null, "Could not reach the registry"],
    ["not_found", 404, "No record found. Some domain endings do not publish RDAP data."],
  ])("error %s", (code, status, text) => {
    expect(whoisErrorText(code, status)).toBe(text);
  });
});
