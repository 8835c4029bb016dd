// The stream tools (port scan, devices on this network) against a recording native side.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { render } from "preact";
import { act } from "preact/test-utils";
import type { FakeNative } from "../../test-support/fake-native";
import { useMountedRoot } from "../../test-support/mounted-root";
import { LanDevicesTool } from "./lan/LanDevicesTool";
import { PortScanTool } from "./port-scan/PortScanTool";

let native: FakeNative;

// Lets pending promise callbacks run; timers stay under the test's control.
async function settle() {
  for (let i = 0; i < 20; i++) await Promise.resolve();
}
let root: HTMLDivElement;

const mounted = useMountedRoot();

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "setInterval", "clearInterval", "Date"] });
  native = mounted.native();
  root = mounted.root();
});

afterEach(() => {
  vi.useRealTimers();
});

const button = (text: string) => [...root.querySelectorAll("button")].find((b) => b.textContent?.trim() === text)!;
const type = (input: HTMLInputElement, value: string) => {
  input.value = value;
  input.dispatchEvent(new Event("input", { bubbles: true }));
};
// The channel of the newest stream start.
const channel = () => [...native.channels.values()].at(-1)!;
const send = async (message: Record<string, unknown>, handler = channel()) => {
  act(() => handler(message));
  await act(settle);
};
const finding = (port: number, state: string, extra: Record<string, unknown> = {}) => ({
  event: "port", port, state, ms: null, service: null, byBanner: false, banner: null, httpStatus: null, httpServer: null, tls: null, tlsName: null, ...extra,
});

describe("port scan", () => {
  async function startScan(host: string) {
    act(() => render(<PortScanTool />, root));
    type(root.querySelector("input")!, host);
    await act(settle);
    act(() => button("Scan ports").click());
    await act(settle);
  }

  it("sends the cleaned host, the preset and the custom text, and lists a small scan whole, open first", async () => {
    await startScan(" HTTPS://192.168.1.1/admin ");
    expect(native.call("tool_portscan_start").args).toMatchObject({ host: "192.168.1.1", preset: "web", custom: "443" });
    await send({ event: "started", host: "192.168.1.1", ip: "192.168.1.1", total: 16, perSecond: 500, concurrency: 64 });
    await send(finding(23, "open", { service: "telnet" }));
    await send(finding(21, "open", { service: "ftp", byBanner: true, banner: "220 <b>ftp</b>" }));
    await send(finding(80, "closed"));
    await send(finding(8080, "filtered"));
    expect(root.querySelectorAll(".ps-row")).toHaveLength(0);
    act(() => {
      vi.advanceTimersByTime(120);
    });
    const rows = [...root.querySelectorAll(".ps-row .tv-bold")].map((row) => row.textContent);
    expect(rows).toEqual(["Port 21 FTP", "Port 23 Telnet ?", "Port 8080", "Port 80"]);
    expect(root.textContent).toContain("220 <b>ftp</b>");
    expect(root.querySelector("b")).toBeNull();
    expect(root.textContent).toContain("Unencrypted service open: FTP, Telnet.");
    expect(root.textContent).toContain("Pace: at most 64 connections at once and 500 new ones per second.");
  });

  it("a stop ends the run only when its done arrives, with the counts so far", async () => {
    await startScan("198.51.100.1");
    native.call("tool_portscan_start").resolve(7);
    await send({ event: "started", total: 100, perSecond: 500, concurrency: 64 });
    await send(finding(22, "closed"));
    act(() => button("Stop").click());
    await act(settle);
    expect(native.call("tool_stream_stop").args).toEqual({ id: 7 });
    expect(button("Stop")).toBeDefined();
    await send({ event: "done", open: 0, closed: 1, filtered: 0, ms: 30, cancelled: true, aborted: false });
    expect(root.textContent).toContain("0 open · 1 closed · 0 filtered");
    expect(root.textContent).toContain("Stopped before the end.");
    expect(root.textContent).not.toContain("No open ports found.");
    // 100 ports: closed ports stay hidden until the switch is ticked.
    expect(root.querySelectorAll(".ps-row")).toHaveLength(0);
    act(() => (root.querySelector("input[type=checkbox]") as HTMLInputElement).click());
    expect(root.querySelectorAll(".ps-row")).toHaveLength(1);
  });

  it("drops messages of an earlier start", async () => {
    await startScan("198.51.100.1");
    const first = channel();
    native.call("tool_portscan_start").resolve(1);
    await send({ event: "error", code: "cannot_resolve" }, first);
    expect(root.textContent).toContain("Could not find that host.");
    act(() => button("Scan ports").click());
    await act(settle);
    await send({ event: "done", open: 9, closed: 0, filtered: 0, ms: 1, cancelled: false, aborted: false }, first);
    expect(root.textContent).not.toContain("9 open");
    await send({ event: "done", open: 0, closed: 0, filtered: 0, ms: 1, cancelled: false, aborted: false });
    expect(root.textContent).toContain("No open ports found.");
  });
});

describe("devices on this network", () => {
  const request = { localIp: "192.168.1.100", prefix: 24, gateway: "192.168.1.1", dns: [] };
  const device = (ip: string, extra: Record<string, unknown> = {}) => ({
    event: "device", ip, name: null, nameSource: null, kind: "unknown", vendor: null, model: null, workgroup: null, ports: [], services: [], ms: null, isSelf: false, isGateway: false, ...extra,
  });

  async function startScan(network: unknown) {
    act(() => render(<LanDevicesTool />, root));
    native.answers.set("tool_lan_network", network);
    act(() => button("Scan network").click());
    await act(settle);
  }

  it("without a network says so and starts no scan", async () => {
    await startScan(null);
    expect(root.textContent).toContain("No Wi-Fi or wired network is connected.");
    expect(native.commands()).toEqual(["tool_lan_network"]);
  });

  it("keeps one row per address with the later data, sorted by address, and compares the router with the public address", async () => {
    await startScan(request);
    expect(native.call("tool_lanscan_start").args.request).toEqual(request);
    native.call("tool_ip_test").resolve({ publicV4: "198.51.100.1" });
    await send({ event: "started", subnet: "192.168.1.0/24", hosts: 254, clipped: false, localIp: "192.168.1.100", gatewayIp: "192.168.1.1", perSecond: 200, concurrency: 32 });
    await send(device("192.168.1.10", { name: "old" }));
    await send(device("192.168.1.9", { name: "<i>tv</i>", kind: "tv", nameSource: "mdns" }));
    await send(device("192.168.1.10", { name: "printer", kind: "printer", vendor: "Acme" }));
    await send({ event: "router", info: { friendlyName: "Home", manufacturer: "Acme", modelName: "AR5", externalIp: "203.0.113.9", externalPrivate: false, externalCgnatRange: false, status: "Connected", uptimeS: 90061, linkType: null, maxDownBps: null, maxUpBps: null, bytesSent: null, bytesReceived: null, mappings: [], mappingsError: "not_allowed" } });
    act(() => {
      vi.advanceTimersByTime(150);
    });
    const names = [...root.querySelectorAll("tbody tr")].map((row) => row.querySelector("td")!.textContent);
    expect(names).toEqual(["<i>tv</i>TV or streaming device", "printer"]);
    expect(root.querySelector("i")).toBeNull();
    expect(root.textContent).toContain("Home · Acme");
    expect(root.textContent).toContain("1 d 1 h 1 min");
    expect(root.textContent).toContain("differs from your public IP (198.51.100.1)");
    expect(root.textContent).toContain("The router doesn't list its port mappings over UPnP.");
  });

  it("a stop ends the run at once, drops the router question and ignores the late done", async () => {
    await startScan(request);
    vi.setSystemTime(Date.now() + 3_400);
    act(() => button("Stop").click());
    await act(settle);
    expect(root.textContent).toContain("Devices found: 0 · 3 s");
    expect(root.textContent).toContain("Stopped before the end.");
    expect(root.textContent).not.toContain("Router (UPnP)");
    await send({ event: "done", devices: 4, ms: 9000, cancelled: true, aborted: false });
    expect(root.textContent).toContain("Devices found: 0 · 3 s");
  });

  it.each([
    ["too_small", "This network is too small to have other devices on it."],
    ["no_interface", "No Wi-Fi or wired network is connected."],
  ])("an error %s reads its text", async (code, text) => {
    await startScan(request);
    await send({ event: "error", code });
    expect(root.textContent).toContain(text);
    expect(button("Scan network")).toBeDefined();
  });
});
