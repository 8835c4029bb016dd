import { describe, expect, it } from "vitest";
import {
  hopDetail, lossNumber, lossTone, MTR_HEADER, mtrCopyText, mtrErrorText, mtuErrorText, mtuProbeLine, mtuVerdictText,
  mtuVerdictTone, verdictSentence, type HopRow,
} from "./mtr-model";

const hop = (ttl: number, lossPct: number, extra: Partial<HopRow> = {}): HopRow => ({
  ttl, ip: `192.0.2.${ttl}`, rdns: null, asn: null, asName: null, country: null, owner: "transit", sent: 10,
  received: Math.round(10 - lossPct / 10), lossPct, lastMs: 10, avgMs: 10, bestMs: 9, worstMs: 12, stddevMs: 1, reached: false, ...extra,
});

describe("the loss tone of a hop", () => {
  it.each<[string, HopRow[], number, string]>([
    ["no loss is muted", [hop(1, 0), hop(2, 0, { reached: true })], 0, "muted"],
    ["loss before a clean destination is dimmed", [hop(1, 30), hop(2, 0, { reached: true })], 0, "dim"],
    ["20 % carrying on to a destination with 20 % is bad", [hop(1, 20), hop(2, 20, { reached: true })], 0, "bad"],
    ["5 % at the end of the path is warn", [hop(1, 0), hop(2, 5, { reached: true })], 1, "warn"],
    ["5 % before a destination under 10 % is dimmed", [hop(1, 5), hop(2, 5, { reached: true })], 0, "dim"],
    ["a clean hop in between stops it", [hop(1, 30), hop(2, 0), hop(3, 30, { reached: true })], 0, "dim"],
    ["a clean hop with few probes does not", [hop(1, 30), hop(2, 0, { sent: 4, received: 4 }), hop(3, 30, { reached: true })], 0, "bad"],
    ["the final hop's own loss carries on", [hop(1, 0), hop(2, 15, { reached: true })], 1, "bad"],
    ["without a destination the last answering hop ends the path", [hop(1, 12), hop(2, 0), hop(3, 100, { ip: null })], 0, "dim"],
    ["a hop after the end carries on", [hop(1, 0, { reached: true }), hop(2, 50)], 1, "bad"],
    ["with no addresses every loss carries on", [hop(1, 40, { ip: null }), hop(2, 0, { ip: null })], 0, "bad"],
  ])("%s", (_name, hops, index, tone) => {
    expect(lossTone(hops, index)).toBe(tone);
  });
});

describe("hop texts", () => {
  it.each([
    [33.3333, "33.3"],
    [50, "50"],
    [0, "0"],
  ])("loss %d reads %s", (pct, text) => expect(lossNumber(pct)).toBe(text));

  it.each([
    [hop(3, 0, { rdns: "edge.example.net", asn: 64500, asName: "EXAMPLE", country: "DE" }), "192.0.2.3 · AS64500 EXAMPLE · DE"],
    [hop(3, 0, { asn: 64500 }), "AS64500"],
    [hop(3, 0), ""],
  ])("the detail line of %j", (row, text) => expect(hopDetail(row)).toBe(text));
});

describe("the verdict sentence", () => {
  const hops = [hop(1, 0, { owner: "local" }), hop(3, 20, { owner: "provider" })];
  it.each([
    [{ kind: "ok", avg_ms: 14.26 }, "The route looks healthy. Average delay to the destination: 14.3 ms."],
    [{ kind: "ok" }, "The route looks healthy. Average delay to the destination: \u2013 ms."],
    [{ kind: "loss_from", hop: 3, loss_pct: 20 }, "Packets are lost from hop 3 on (your provider's network)."],
    [{ kind: "delay_from", hop: 1, jump_ms: 40 }, "Delay rises from hop 1 (your own network or router)."],
    [{ kind: "delay_from", hop: 9, jump_ms: 40 }, "Delay rises from hop 9 (an unidentified network)."],
    [{ kind: "destination_silent", hop: 3 }, "The destination does not answer probes (many servers ignore ping). The last router that answered is hop 3."],
    [{ kind: "collecting" }, "Collecting data…"],
  ])("%j", (verdict, text) => expect(verdictSentence(verdict, hops)).toBe(text));
});

it("copies the trace as a fixed-width table", () => {
  const hops = [
    hop(1, 0, { rdns: "router.lan", lastMs: 0 }),
    hop(2, 100, { ip: null, sent: 7, received: 0, lastMs: null, avgMs: null, bestMs: null, worstMs: null, stddevMs: null }),
    hop(3, 33.3333, { asn: 64500, asName: "A-VERY-LONG-NETWORK-NAME", reached: true }),
  ];
  const text = mtrCopyText("example.net", "192.0.2.3", 12, { kind: "collecting" }, hops).split("\n");
  expect(text[0]).toBe("MTR example.net (192.0.2.3) · Round 12");
  expect(text[1]).toBe("Collecting data…");
  expect(text[2]).toBe(MTR_HEADER);
  expect(text[3]).toBe(`1.    ${"router.lan".padEnd(34)} ${"".padEnd(18)}     0    10      <1   10.0      9     12    1.0`);
  expect(text[4]).toBe(`2.    ${"???".padEnd(34)} ${"".padEnd(18)}   100     7       \u2013      \u2013      \u2013      \u2013      \u2013`);
  expect(text[5].slice(6, 41)).toBe(`${"192.0.2.3".padEnd(34)} `);
  expect(text[5].slice(41, 59)).toBe("AS64500 A-VERY-LO ");
  expect(mtrCopyText("example.net", null, 0, null, []).split("\n")).toEqual(["MTR example.net · Round 0", MTR_HEADER]);
});

describe("failure texts", () => {
  it.each([
    [{ code: "cannot_resolve" }, "Could not find that host."],
    ["cannot_resolve", "Could not find that host."],
    [{ code: "not_supported" }, "not_supported"],
    ["traceroute_failed", "traceroute_failed"],
    [42, "42"],
    [undefined, "error"],
  ])("of the trace %j read %j", (error, text) => expect(mtrErrorText(error)).toBe(text));

  it.each([
    ["icmp_blocked", "The host does not answer test packets (ICMP is blocked), so the MTU cannot be told."],
    ["unsupported", "This device cannot send test packets with don't-fragment."],
    ["ipv6_unsupported", "IPv6 hosts are not supported here yet. Use an IPv4 address or name."],
    ["cannot_resolve", "Could not find that host."],
    ["Command tool_mtu_start not found", "Could not find that host."],
  ])("of the MTU finder %j read %j", (code, text) => expect(mtuErrorText(code)).toBe(text));
});

describe("MTU texts", () => {
  it.each([
    ["standard", "good", "Normal."],
    ["pppoe", "warn", "1492 bytes"],
    ["tunnel", "warn", "Slightly reduced."],
    ["vpn", "bad", "Low."],
    ["very_low", "bad", "Very low."],
  ])("verdict %s is %s", (verdict, tone, start) => {
    expect(mtuVerdictTone(verdict)).toBe(tone);
    expect(mtuVerdictText(verdict).startsWith(start)).toBe(true);
  });

  it.each([
    [1472, "ok", "1472 bytes: passes"],
    [1500, "too_big", "1500 bytes: too big"],
    [1400, "lost", "1400 bytes: no answer"],
    [1400, "send_failed", "1400 bytes: no answer"],
  ])("probe %d %s reads %s", (size, result, text) => expect(mtuProbeLine(size, result)).toBe(text));
});
