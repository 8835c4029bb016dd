import { describe, expect, it } from "vitest";
import { findingTexts, offersShowAll, scanErrorText, serviceName, shownFindings, sortFindings, unencryptedWarning, type PortFinding } from "./port-scan";

function finding(port: number, state: string, overrides: Partial<PortFinding> = {}): PortFinding {
  return { port, state, ms: null, service: null, byBanner: false, banner: null, httpStatus: null, httpServer: null, tls: null, tlsName: null, ...overrides };
}

describe("the port scan's findings", () => {
  const mixed = [finding(443, "closed"), finding(22, "filtered"), finding(80, "open"), finding(21, "open"), finding(23, "closed")];

  it("orders open, then filtered, then closed, each by port", () => {
    expect(sortFindings(mixed).map((f) => `${f.state}:${f.port}`)).toEqual(["open:21", "open:80", "filtered:22", "closed:23", "closed:443"]);
  });

  it.each([
    [16, false, 5, false],
    [32, false, 5, false],
    [100, false, 2, true],
    [100, true, 5, true],
    [0, false, 2, false],
  ])("a scan of %i ports (show all %s) lists %i and offers the switch: %s", (total, showAll, count, offered) => {
    expect(shownFindings(sortFindings(mixed), total, showAll)).toHaveLength(count);
    expect(offersShowAll(total)).toBe(offered);
  });

  it.each([
    ["192.168.1.1", [finding(21, "open"), finding(23, "open")], "Unencrypted service open: FTP, Telnet. Anything sent through it can be read on the network."],
    ["10.1.2.3", [finding(23, "open"), finding(21, "closed")], "Unencrypted service open: Telnet. Anything sent through it can be read on the network."],
    ["172.31.0.1", [finding(21, "open")], expect.stringContaining("FTP")],
    ["172.32.0.1", [finding(21, "open")], null],
    ["169.254.9.9", [finding(21, "open")], expect.stringContaining("FTP")],
    ["198.51.100.1", [finding(21, "open"), finding(23, "open")], null],
    ["router.lan", [finding(21, "open")], null],
    ["192.168.1.256", [finding(21, "open")], null],
    ["192.168.1.1", [finding(22, "open")], null],
  ])("host %s warns %j", (host, findings, warning) => {
    expect(unencryptedWarning(host, findings)).toEqual(warning);
  });

  it.each([
    [finding(22, "open", { service: "ssh", byBanner: true, banner: "SSH-2.0-OpenSSH_9.2", ms: 3.21 }),
      { title: "Port 22 SSH", details: ["SSH-2.0-OpenSSH_9.2"], guess: false, state: "open · 3.2 ms" }],
    [finding(8080, "open", { service: "http", httpStatus: 200 }),
      { title: "Port 8080 HTTP ?", details: ["HTTP 200"], guess: true, state: "open" }],
    [finding(443, "open", { service: "https", byBanner: true, httpStatus: 301, httpServer: "nginx", tls: "TLSv1.3", tlsName: "example.com", ms: 12 }),
      { title: "Port 443 HTTPS", details: ["HTTP 301 · nginx", "TLSv1.3 · certificate for example.com"], guess: false, state: "open · 12 ms" }],
    [finding(993, "open", { service: "unknown-thing", byBanner: true, tls: "TLSv1.2" }),
      { title: "Port 993 unknown-thing", details: ["TLSv1.2"], guess: false, state: "open" }],
    [finding(25, "filtered", { service: "smtp" }), { title: "Port 25", details: [], guess: false, state: "filtered" }],
    [finding(23, "closed", { ms: 1 }), { title: "Port 23", details: [], guess: false, state: "closed" }],
  ])("finding %#", (input, texts) => {
    expect(findingTexts(input)).toEqual(texts);
  });

  it.each([
    ["postgres", "PostgreSQL"],
    ["constructor", "constructor"],
    ["gopher", "gopher"],
  ])("service %s reads %s", (id, name) => {
    expect(serviceName(id)).toBe(name);
  });

  it.each([
    ["no_ports", "Enter at least one port."],
    ["too_many_ports", "At most 1024 ports per scan."],
    ["cannot_resolve", "Could not find that host."],
    ["tool_portscan_start needs the Vessa desktop app.", "Could not find that host."],
  ])("error %j", (code, text) => {
    expect(scanErrorText(code)).toBe(text);
  });
});
