// The request/response tools against a recording native side: what they send, what they refuse to
// send, and which answers they keep.
import { beforeEach, describe, expect, it } from "vitest";
import { render } from "preact";
import { act } from "preact/test-utils";
import { settle, type FakeNative } from "../../test-support/fake-native";
import { useMountedRoot } from "../../test-support/mounted-root";
import { DnsInspectorTool } from "./dns-inspector/DnsInspectorTool";
import { DnsLookupTool } from "./port-check/DnsLookupTool";
import { PortCheckTool } from "./port-check/PortCheckTool";
import { NatTestTool } from "./nat/NatTestTool";
import { WakeOnLanTool } from "./wol/WakeOnLanTool";
import { WhoisTool } from "./whois/WhoisTool";

const mounted = useMountedRoot();
let native: FakeNative;
let root: HTMLDivElement;

beforeEach(() => {
  native = mounted.native();
  root = mounted.root();
  localStorage.clear();
});

const button = (text: string) => [...root.querySelectorAll("button")].find((b) => b.textContent?.trim() === text)!;
const field = (name: string) =>
  [...root.querySelectorAll("input")].find((input) => input.getAttribute("aria-label") === name || input.closest("label")?.textContent?.startsWith(name))!;
const type = async (input: HTMLInputElement, value: string) => {
  input.value = value;
  act(() => {
    input.dispatchEvent(new Event("input", { bubbles: true }));
  });
  await act(settle);
};
const click = async (element: HTMLElement) => {
  act(() => element.click());
  await act(settle);
};

describe("Wake-on-LAN", () => {
  it("refuses to save a MAC of 11 hex digits and sends nothing", async () => {
    act(() => render(<WakeOnLanTool />, root));
    await type(field("MAC address"), "AA:BB:CC:DD:EE:F");
    await click(button("Save this computer"));
    expect(root.textContent).toContain("That MAC address is not valid");
    expect(localStorage.getItem("vessa.wolDevices")).toBeNull();
    expect(native.commands()).toEqual([]);
  });

  it("wakes a saved computer with the broadcast field, the chosen port and no SecureOn", async () => {
    localStorage.setItem("vessa.wolDevices", JSON.stringify([{ name: "<b>Den</b>", mac: "AA:BB:CC:DD:EE:FF", broadcast: "" }]));
    act(() => render(<WakeOnLanTool />, root));
    expect(root.querySelector("b")).toBeNull();
    await type(field("Broadcast address"), " 192.168.1.255 ");
    await type(field("SecureOn password (optional)"), "01:02:03:04:05:06");
    await click(button("7"));
    await click(button("Wake"));
    expect(native.call("tool_wol_send").args).toEqual({
      request: { mac: "AA:BB:CC:DD:EE:FF", broadcast: "192.168.1.255", port: 7, secureOn: null },
    });
    native.call("tool_wol_send").resolve({ error: null, sentTo: "192.168.1.255:7" });
    await act(settle);
    expect(root.textContent).toContain("Magic packet sent to 192.168.1.255:7.");
  });

  it("saving the same MAC in lower case replaces the entry; a failed call reads the send failure", async () => {
    localStorage.setItem("vessa.wolDevices", "{not json");
    act(() => render(<WakeOnLanTool />, root));
    expect(root.textContent).toContain("Nothing saved yet.");
    await type(field("MAC address"), "AA:BB:CC:DD:EE:FF");
    await click(button("Save this computer"));
    await type(field("MAC address"), "aa:bb:cc:dd:ee:ff");
    await type(field("Name of this computer"), "Office");
    await click(button("Save this computer"));
    expect(JSON.parse(localStorage.getItem("vessa.wolDevices")!)).toEqual([{ name: "Office", mac: "aa:bb:cc:dd:ee:ff", broadcast: "" }]);
    await click(button("Send wake-up packet"));
    native.call("tool_wol_send").reject({ code: "internal", detail: "x" });
    await act(settle);
    expect(root.textContent).toContain("The packet could not be sent.");
  });
});

describe("Whois", () => {
  it("input that is nothing known stops after the offline check", async () => {
    act(() => render(<WhoisTool />, root));
    await type(field("Domain, IP address or AS number"), "not a thing");
    await click(button("Look up"));
    native.call("tool_rdap_offline").resolve(null);
    await act(settle);
    expect(root.textContent).toContain("Enter a domain, an IP address or an AS number such as AS13335");
    expect(native.commands()).toEqual(["tool_rdap_offline"]);
  });

  it("shows the offline owner before the registry answers", async () => {
    act(() => render(<WhoisTool />, root));
    await type(field("Domain, IP address or AS number"), " 1.1.1.1 ");
    await click(button("Look up"));
    expect(native.call("tool_rdap_offline").args).toEqual({ input: "1.1.1.1" });
    native.call("tool_rdap_offline").resolve({ kind: "ip", offline: { asn: 13335, country: "US", name: "CLOUDFLARENET" } });
    await act(settle);
    expect(root.textContent).toContain("On this computer");
    expect(root.textContent).toContain("AS13335");
    native.call("tool_rdap_lookup").resolve({ kind: "ip", error: "rate_limited", httpStatus: 429 });
    await act(settle);
    expect(root.textContent).toContain("too many requests");
  });
});

describe("NAT and IPv6", () => {
  it("a failed call keeps the previous reports", async () => {
    act(() => render(<NatTestTool />, root));
    await click(button("Run the test"));
    native.call("tool_nat_test").resolve({ error: "no_answer", servers: [] });
    native.call("tool_ip_test").resolve({ publicV4: "203.0.113.7", publicV4Country: "DE", ipv6: "none", v6Endpoint: "none", aaaa: false });
    await act(settle);
    expect(root.textContent).toContain("No STUN server answered.");
    expect(root.textContent).toContain("203.0.113.7 (DE)");
    native.calls.length = 0;
    await click(button("Run the test"));
    native.call("tool_nat_test").reject({ code: "internal" });
    await act(settle);
    expect(root.textContent).toContain("203.0.113.7 (DE)");
    expect(root.querySelector("[role=alert]")?.textContent).toBe("internal");
  });
});

describe("DNS inspector", () => {
  const answer = (server: string, data: string) => ({
    label: server, server, transport: "udp", error: null, detail: null, rcode: "NOERROR",
    flags: { qr: true, aa: false, tc: false, rd: true, ra: true, ad: false, cd: false },
    answers: [{ name: "shop.example.", recordType: "A", ttl: 300, data }], authority: [], additional: [], edns: null,
    sizeBytes: 46, queryMs: 1.25, retriedTcp: false,
  });

  it("a blank custom server stops a query; the comparison still asks the three public resolvers", async () => {
    act(() => render(<DnsInspectorTool />, root));
    await type(field("Domain"), "shop.example");
    const select = root.querySelector("select")!;
    select.value = "custom";
    act(() => {
      select.dispatchEvent(new Event("change", { bubbles: true }));
    });
    await act(settle);
    await click(button("Send query"));
    expect(root.textContent).toContain("UDP, TCP and DoT need the server's IP address");
    expect(native.commands()).toEqual([]);
    await click(button("Compare servers"));
    const queries = native.call("tool_dns_compare").args.queries as { server: string; timeoutMs: number; rd: boolean }[];
    expect(queries.map((query) => query.server)).toEqual(["1.1.1.1", "8.8.8.8", "9.9.9.9"]);
    expect(queries[0]).toMatchObject({ timeoutMs: 4000, rd: true, label: "1.1.1.1", recordType: "A", transport: "udp" });
  });

  it("shows the query that produced the answer, not the form's later values, and a comparison replaces it", async () => {
    act(() => render(<DnsInspectorTool />, root));
    await type(field("Domain"), "shop.example");
    await click(button("Send query"));
    await click(button("MX"));
    native.call("tool_dns_inspect").resolve(answer("1.1.1.1", "203.0.113.50"));
    await act(settle);
    expect(root.textContent).toContain("shop.example A @1.1.1.1 · UDP");
    expect(root.textContent).toContain("RDRA");
    await click(button("Compare servers"));
    native.call("tool_dns_compare").resolve({
      results: [answer("1.1.1.1", "203.0.113.50"), answer("8.8.8.8", "203.0.113.50"), answer("9.9.9.9", "203.0.113.50")],
      groups: [[0, 1, 2]], ips: [], analysis: { verdict: "different_org", org: null, bogonIp: null },
    });
    await act(settle);
    expect(root.textContent).toContain("All servers gave the same answer.");
    expect(root.textContent).not.toContain("Differs");
    expect(root.textContent).not.toContain("shop.example A @1.1.1.1 · UDP");
  });
});

describe("Port Check and DNS Lookup", () => {
  it("an empty host sends nothing; a check sends each port once and reads open ports with their time", async () => {
    act(() => render(<PortCheckTool />, root));
    await type(field("Ports, comma-separated"), "443, 80, 80, abc, 70000, 0");
    await click(button("Run"));
    expect(root.textContent).toContain("Enter a host and at least one valid port.");
    expect(native.commands()).toEqual([]);
    await type(field("Host or IP"), "nas.lan");
    await click(button("Run"));
    expect(native.call("tools_port_check").args).toEqual({ host: "nas.lan", ports: [443, 80] });
    native.call("tools_port_check").resolve([{ port: 443, open: true, rttMs: 23.6 }, { port: 80, open: true, rttMs: null }, { port: 22, open: false, rttMs: null }]);
    await act(settle);
    const tiles = [...root.querySelectorAll(".pc-tile")].map((tile) => tile.textContent);
    expect(tiles).toEqual(["443Open · 24ms", "80Open", "22Closed / filtered"]);
  });

  it("the chips add and remove their port", async () => {
    act(() => render(<PortCheckTool />, root));
    await click(button("SSH (22)"));
    expect(field("Ports, comma-separated").value).toBe("80, 443");
    await click(button("SSH (22)"));
    expect(field("Ports, comma-separated").value).toBe("22, 80, 443");
    expect(button("SSH (22)").getAttribute("aria-pressed")).toBe("true");
  });

  it("lists records with their TTL in seconds, values as text", async () => {
    act(() => render(<DnsLookupTool />, root));
    await click(button("Run"));
    expect(native.call("tools_dns_lookup").args).toEqual({ host: "one.one.one.one" });
    native.call("tools_dns_lookup").resolve({ host: "one.one.one.one", records: [{ recordType: "TXT", value: "<b>x</b>", ttlSecs: 300 }] });
    await act(settle);
    expect([...root.querySelectorAll("tbody td")].map((cell) => cell.textContent)).toEqual(["TXT", "<b>x</b>", "300s"]);
    expect(root.querySelector("tbody b")).toBeNull();
  });
});
