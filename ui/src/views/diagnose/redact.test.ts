// What leaves the page: each kind of personal data is replaced by its mark, addresses only where
// the report's own raw lines recorded them, and the note is put first only when something changed.
import { describe, expect, it } from "vitest";
import { ipv6Groups, isPublicIpv4, redactReportText, REDACTION_NOTE } from "./redact";

const redacted = (text: string) => {
  const result = redactReportText(text);
  return result.startsWith(`${REDACTION_NOTE}\n`) ? result.slice(REDACTION_NOTE.length + 1) : result;
};

describe("redaction", () => {
  it("a report with nothing personal comes out unchanged and without the note", () => {
    const text = "Checks:\n  DNS (name lookup): Done\n  local_ip: 192.168.1.20\n  dns: 1.1.1.1 answered in 12 ms\n  hop 10.0.0.1";
    expect(redactReportText(text)).toBe(text);
  });

  it.each([
    ["the public address, on every line, while a private local one stays",
      "  public_ip: 203.0.113.7\n  local_ip: 192.168.1.20\n  2  203.0.113.7  8.6 ms",
      "  public_ip: [your public IP]\n  local_ip: 192.168.1.20\n  2  [your public IP]  8.6 ms"],
    ["a shared (CGNAT), benchmark or 192.0.0.x address is not public and stays",
      "public_ip: 100.64.1.2 198.18.0.1 192.0.0.9\n100.64.1.2", "public_ip: 100.64.1.2 198.18.0.1 192.0.0.9\n100.64.1.2"],
    ["an address elsewhere equal to no recorded one stays, even when public",
      "public_ip: 203.0.113.7\n  dns: 8.8.8.8, 203.0.113.70", "public_ip: [your public IP]\n  dns: 8.8.8.8, 203.0.113.70"],
    ["a global IPv6 address hides the device's other addresses of its /64 with the same mark",
      "public_ip: 2001:db8:1:2::7\naddr 2001:db8:1:2:aaaa:bbbb:cccc:dddd, 2001:db8:1:3::7, fe80::1%eth0",
      "public_ip: [your public IP]\naddr [your public IP], 2001:db8:1:3::7, fe80::1%eth0"],
    ["the VPN server before \" dns \" is recorded; its DNS server is not",
      "vpn: wireguard server 198.51.100.9 dns 1.1.1.1\nconnect 198.51.100.9 / 1.1.1.1",
      "vpn: wireguard server [VPN server] dns 1.1.1.1\nconnect [VPN server] / 1.1.1.1"],
    ["the egress address between \"egress\" and \" leak\"",
      "vpn_checks: tunnel ok egress 198.51.100.44 leak none 203.0.113.9\nexit 198.51.100.44 203.0.113.9",
      "vpn_checks: tunnel ok egress [VPN server] leak none 203.0.113.9\nexit [VPN server] 203.0.113.9"],
    ["a vpn_checks line without \"egress\" records nothing",
      "vpn_checks: udp blocked 198.51.100.44\nexit 198.51.100.44", "vpn_checks: udp blocked 198.51.100.44\nexit 198.51.100.44"],
    ["a proxy host in brackets is replaced with its brackets and port wherever it occurs",
      "proxy: kind=http host=[fd00::1] port=8080\nvia [fd00::1]:8080 and fd00::1", "proxy: kind=http host=[proxy] port=8080\nvia [proxy] and [proxy]"],
    ["a proxy host by name, any case, but not inside a longer name",
      "proxy_pac: pac_host=wpad.corp.example fetched\nWPAD.corp.example:80 sub.wpad.corp.example wpad.corp.example-2",
      "proxy_pac: pac_host=[proxy] fetched\n[proxy] sub.wpad.corp.example wpad.corp.example-2"],
    ["credentials before \"@\" in an address; the host stays unless it is a proxy host",
      "fetch http://user:secret@example.net/x and socks5://me@proxy.lan:1080\nproxy: host=proxy.lan",
      "fetch http://[proxy]@example.net/x and socks5://[proxy]@[proxy]\nproxy: host=[proxy]"],
    ["MAC addresses with colons or dashes",
      "router mac a4:2b:b0:11:22:33 / A4-2B-B0-11-22-33", "router mac [MAC address] / [MAC address]"],
    ["Wi-Fi names, quoted or up to a comma, keeping the word and its separator",
      "wifi: SSID = \"Home, Net\"; bssid:office, ssid=Cafe Free\nnext", "wifi: SSID = [Wi-Fi name]; bssid:[Wi-Fi name], ssid=[Wi-Fi name]\nnext"],
  ])("%s", (_, input, output) => {
    expect(redacted(input)).toBe(output);
    expect(redactReportText(input).startsWith(REDACTION_NOTE)).toBe(input !== output);
  });

  // Reverse DNS names carry the address in their labels, forwards, backwards or in hexadecimal.
  it.each([
    ["203-0-113-7.dsl.example.net", "[your public IP]"],
    ["host-203.0.113.7.isp.example", "[your public IP]"],
    ["dsl-203-000-113-007.example.net", "[your public IP]"],
    ["7.113.0.203.in-addr.arpa", "[your public IP]"],
    ["7-113-0-203.static.example.org.", "[your public IP]"],
    ["ip_203_0_113_7.pool.example", "[your public IP]"],
    ["cb007107.dyn.example.net", "[your public IP]"],
    ["CB007107.dyn.example.net", "[your public IP]"],
    ["203-0-113-70.dsl.example.net", "203-0-113-70.dsl.example.net"],
    ["1203-0-113-7.example.net", "1203-0-113-7.example.net"],
    ["acb007107.example.net", "acb007107.example.net"],
    ["dsl.example.net", "dsl.example.net"],
  ])("reverse name %s reads %s", (name, shown) => {
    expect(redacted(`public_ip: 203.0.113.7 (${name})\nhop ${name} 8 ms`)).toBe(
      `public_ip: [your public IP] (${shown})\nhop ${shown} 8 ms`);
  });

  it("a reverse name of the VPN server takes the VPN mark", () => {
    expect(redacted("vpn: server 198.51.100.9 dns 1.1.1.1\nvia 9.100.51.198.in-addr.arpa")).toBe(
      "vpn: server [VPN server] dns 1.1.1.1\nvia [VPN server]");
  });
});

describe("address reading", () => {
  it.each([
    ["8.8.8.8", true], ["203.0.113.7", true], ["0.1.2.3", false], ["10.1.1.1", false], ["127.0.0.1", false],
    ["224.0.0.1", false], ["172.16.0.1", false], ["172.32.0.1", true], ["192.168.0.1", false], ["169.254.1.1", false],
    ["100.64.0.1", false], ["100.128.0.1", true], ["198.18.0.1", false], ["198.20.0.1", true], ["192.0.0.8", false],
    ["192.0.2.1", true], ["256.1.1.1", false],
  ])("%s public: %s", (address, isPublic) => {
    expect(isPublicIpv4(address)).toBe(isPublic);
  });

  it.each([
    ["2001:db8::1", [0x2001, 0xdb8, 0, 0, 0, 0, 0, 1]],
    ["::ffff:192.0.2.1", [0, 0, 0, 0, 0, 0xffff, 0xc000, 0x201]],
    ["fe80::1%eth0", [0xfe80, 0, 0, 0, 0, 0, 0, 1]],
    ["1:2:3:4:5:6:7:8", [1, 2, 3, 4, 5, 6, 7, 8]],
    ["1:2:3:4:5:6:7::8", null],
    ["1::2::3", null],
    [":::1", null],
    ["12:30:45", null],
    ["2001:db8::12345", null],
  ])("%s reads as %j", (token, groups) => {
    expect(ipv6Groups(token)).toEqual(groups);
  });
});
