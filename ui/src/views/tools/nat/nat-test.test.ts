import { describe, expect, it } from "vitest";
import { addressValue, cgnatLines, filteringText, natErrorText, natHeadline, seenAs, v6HostText, type IpReport, type NatReport } from "./nat-test";

function nat(overrides: Partial<NatReport>): NatReport {
  return {
    error: null, servers: [], mappedIp: "203.0.113.5", mappedPort: 40000, filtering: "unknown", natType: "restricted_cone",
    rfc5780: false, ipDiffers: false, mappedCgnat: false, localCgnat: false, ...overrides,
  };
}

describe("the NAT and IPv6 tests", () => {
  it.each([
    [undefined, "No STUN server answered. UDP may be blocked here, and games and calls that use UDP may not work."],
    ["the names stun.l.google.com and stun.cloudflare.com did not resolve",
      "No STUN server answered. UDP may be blocked here, and games and calls that use UDP may not work. (the names stun.l.google.com and stun.cloudflare.com did not resolve)"],
  ])("a test without answers, detail %j", (errorDetail, text) => {
    expect(natErrorText(nat({ error: "udp_blocked", errorDetail }))).toBe(text);
  });

  it.each([
    [["198.51.100.7", "NL", null], "198.51.100.7 (NL)"],
    [["198.51.100.7", "NL", "Example ISP"], "198.51.100.7 (NL, Example ISP)"],
    [["198.51.100.7", null, null], "198.51.100.7"],
    [[null, "NL", null], null],
  ])("address value %j", ([address, ...about], text) => {
    expect(addressValue(address, ...about)).toBe(text);
  });

  it.each([
    ["2001:db8::5", 5000, "[2001:db8::5]:5000"],
    ["203.0.113.5", 40000, "203.0.113.5:40000"],
    ["203.0.113.5", null, ""],
  ])("seen as %s port %j", (ip, port, text) => {
    expect(seenAs(ip, port)).toBe(text);
  });

  it.each([
    ["restricted_cone", "good"],
    ["full_cone", "good"],
    ["symmetric", "warn"],
    ["udp_blocked", null],
    [null, null],
  ])("type %j headline tone %j", (type, tone) => {
    expect(natHeadline(type).tone).toBe(tone);
  });

  it.each([
    [{}, [], "No sign of carrier-grade NAT in the addresses seen."],
    [{ natType: "udp_blocked" }, [], null],
    [{ mappedCgnat: true, ipDiffers: true }, ["Carrier-grade NAT: the public address"], null],
    [{ mappedCgnat: true, ipDiffers: true, localCgnat: true }, ["Carrier-grade NAT: the public address", "This computer's own address"], null],
    [{ ipDiffers: true }, ["The two test servers saw different"], null],
  ])("carrier-grade notes of %j", (flags, notes, clear) => {
    const lines = cgnatLines(nat(flags));
    expect(lines.notes.map((note) => note.slice(0, notes.find((n) => note.startsWith(n))?.length ?? 0))).toEqual(notes);
    expect(lines.clear).toBe(clear);
  });

  it.each([
    [{ rfc5780: false, filtering: "independent" }, ""],
    [{ rfc5780: true, filtering: "unknown" }, ""],
    [{ rfc5780: true, filtering: "independent" }, "accepted from anyone"],
    [{ rfc5780: true, filtering: "address_port_dependent" }, "only from the exact address and port contacted"],
  ])("filtering %j", (flags, text) => {
    expect(filteringText(nat(flags))).toBe(text);
  });

  it.each([
    [{ v6Endpoint: "ok", v6HttpStatus: 200, v6ConnectMs: 35 }, "answers · HTTP 200 · 35 ms"],
    [{ v6Endpoint: "ok", v6HttpStatus: null, v6ConnectMs: null }, "answers · HTTP 0 · "],
    [{ v6Endpoint: "connect_timeout" }, "timed out"],
    [{ v6Endpoint: "no_address" }, "not tried: the test host has no IPv6 address"],
  ])("IPv6-only host %j", (fields, text) => {
    expect(v6HostText(fields as IpReport)).toBe(text);
  });
});
