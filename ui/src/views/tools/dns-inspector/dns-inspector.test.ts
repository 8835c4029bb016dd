import { describe, expect, it } from "vitest";
import {
  comparisonServers, comparisonVerdict, copiedText, dnsErrorText, oddResults, addressNote, shownFlags, chosenServer,
  type Comparison, type InspectResult,
} from "./dns-inspector";

const flags = (set: string[]) =>
  Object.fromEntries(["qr", "aa", "tc", "rd", "ra", "ad", "cd"].map((flag) => [flag, set.includes(flag)])) as unknown as InspectResult["flags"];

function result(overrides: Partial<InspectResult> = {}): InspectResult {
  return {
    label: "1.1.1.1", server: "1.1.1.1", transport: "udp", error: null, detail: null, rcode: "NOERROR",
    flags: flags(["qr", "rd", "ra"]), answers: [], authority: [], additional: [], edns: null,
    sizeBytes: 56, queryMs: 12.34, retriedTcp: false, ...overrides,
  };
}

const shown = { name: "example.com", recordType: "A", dnssec: false };

describe("the servers a query and a comparison go to", () => {
  it.each([
    ["8.8.8.8", "", "8.8.8.8", ["1.1.1.1", "8.8.8.8", "9.9.9.9"]],
    ["custom", "  ", "", ["1.1.1.1", "8.8.8.8", "9.9.9.9"]],
    ["custom", " 192.0.2.53 ", "192.0.2.53", ["1.1.1.1", "8.8.8.8", "9.9.9.9", "192.0.2.53"]],
    ["208.67.222.222", "192.0.2.53", "208.67.222.222", ["1.1.1.1", "8.8.8.8", "9.9.9.9"]],
  ])("choice %s with custom text %j", (choice, custom, single, compared) => {
    expect(chosenServer(choice, custom)).toBe(single);
    expect(comparisonServers(choice, custom)).toEqual(compared);
  });
});

describe("the copied text of one answer", () => {
  it("prints the header, the set flags in header order and each non-empty section", () => {
    const text = copiedText(
      result({
        answers: [{ name: "example.com.", recordType: "A", ttl: 300, data: "192.0.2.1" }],
        additional: [{ name: "ns.example.com.", recordType: "AAAA", ttl: 60, data: "2001:db8::1" }],
        flags: flags(["ra", "qr", "rd", "ad"]),
      }),
      shown,
    );
    expect(text.split("\n")).toEqual([
      "; Vessa DNS inspector: example.com A @1.1.1.1 (udp)",
      ";; status: NOERROR, flags: qr rd ra ad; ANSWER: 1, AUTHORITY: 0, ADDITIONAL: 1",
      "",
      ";; ANSWER SECTION:",
      "example.com.\t300\tIN\tA\t192.0.2.1",
      "",
      ";; ADDITIONAL SECTION:",
      "ns.example.com.\t60\tIN\tAAAA\t2001:db8::1",
      "",
      ";; Query time: 12.3 ms",
      ";; MSG SIZE  rcvd: 56",
    ]);
  });

  it("with three empty sections still ends with the time and size lines", () => {
    const text = copiedText(result({ rcode: "NXDOMAIN", queryMs: 4 }), { ...shown, recordType: "MX" });
    expect(text.split("\n").slice(1)).toEqual([
      ";; status: NXDOMAIN, flags: qr rd ra; ANSWER: 0, AUTHORITY: 0, ADDITIONAL: 0",
      "",
      ";; Query time: 4.0 ms",
      ";; MSG SIZE  rcvd: 56",
    ]);
  });

  it.each([
    [null, ";; error: timeout"],
    ["handshake refused", ";; error: timeout (handshake refused)"],
  ])("an error (detail %j) ends the text after the error line", (detail, line) => {
    const text = copiedText(result({ error: "timeout", detail, transport: "dot" }), shown);
    expect(text.split("\n")).toEqual(["; Vessa DNS inspector: example.com A @1.1.1.1 (dot)", line]);
  });
});

describe("answer details", () => {
  it("shows the set flags other than qr", () => {
    expect(shownFlags(flags(["qr", "rd", "ra"]))).toEqual(["rd", "ra"]);
    expect(shownFlags(flags(["qr"]))).toEqual([]);
  });

  it.each([
    ["timeout", null, "No answer in time"],
    ["http_status", "503", "The server answered HTTP 503"],
    ["http_status", null, "The server answered HTTP 0"],
    ["bad_server", null, "UDP, TCP and DoT need the server's IP address"],
    ["io_error", "reset", "Network error while talking to the server"],
  ])("error %s with detail %j reads %j", (code, detail, text) => {
    expect(dnsErrorText(code, detail)).toBe(text);
  });
});

function comparison(groups: number[][], verdict: string, results = [result(), result({ server: "8.8.8.8" }), result({ server: "9.9.9.9" })]): Comparison {
  return { results, groups, ips: [], analysis: { verdict, org: "Example Net", bogonIp: "10.0.0.1" } };
}

describe("judging a comparison", () => {
  it.each([
    [[[0, 1, 2]], "different_org", "good", "All servers gave the same answer.", []],
    [[[0, 1], [2]], "different_org", "bad", "The answers point to networks", [2]],
    [[[0, 1], [2]], "same_org", "good", "all belong to Example Net", []],
    [[[0], [1, 2]], "bogon", "bad", "An answer is 10.0.0.1", [0]],
    [[[0], [1], [2]], "unknown", "warn", "The servers disagree.", [1, 2]],
  ])("groups %j with verdict %s", (groups, verdict, tone, text, odd) => {
    const compared = comparison(groups, verdict);
    const shownVerdict = comparisonVerdict(compared);
    expect(shownVerdict.tone).toBe(tone);
    expect(shownVerdict.text).toContain(text);
    expect([...oddResults(compared)]).toEqual(odd);
  });

  it("never marks a failed resolver as differing", () => {
    const compared = comparison([[0, 1], [2]], "different_org", [result(), result(), result({ error: "timeout" })]);
    expect([...oddResults(compared)]).toEqual([]);
  });

  it.each([
    [" 192.0.2.1 ", { tone: "faint", text: "AS64500 Example Net · NL" }],
    ["192.0.2.2", { tone: "faint", text: "AS64501" }],
    ["10.0.0.1", { tone: "bad", text: "Private or reserved address" }],
    ["192.0.2.9", null],
  ])("the owner line of %j", (data, note) => {
    const ips = [
      { ip: "192.0.2.1", kind: "public", asn: 64500, asName: "Example Net", country: "NL" },
      { ip: "192.0.2.2", kind: "public", asn: 64501, asName: null, country: null },
      { ip: "10.0.0.1", kind: "private", asn: null, asName: null, country: null },
    ];
    expect(addressNote(data, ips)).toEqual(note);
  });
});
