import { afterEach, describe, expect, it } from "vitest";
import { setPlatform } from "./platform";
import { startLanScan, startMtrStream, startMtuStream, startPortScan, startToolStream } from "./stream";
import { settle, useDesktop, useMode } from "../test-support/fake-native";
import type { StreamMessage } from "./types";

afterEach(() => setPlatform(undefined));

describe("tool streams", () => {
  it("passes a fresh channel as onEvent and delivers its messages in order", async () => {
    const native = useDesktop();
    const seen: StreamMessage[] = [];
    startToolStream("tool_mtr_start", { host: "example.test" }, (message) => seen.push(message));
    await settle();
    const call = native.call("tool_mtr_start");
    expect(call.args).toEqual({ host: "example.test", onEvent: "__CHANNEL__:1" });
    const channel = native.channels.get("__CHANNEL__:1")!;
    channel({ event: "started", target: "192.0.2.1" });
    channel({ event: "update" });
    call.resolve(1);
    expect(seen.map((message) => message.event)).toEqual(["started", "update"]);
  });

  it.each([
    [{ event: "done" }, true],
    [{ event: "finished" }, true],
    [{ event: "error", code: "cannot_resolve" }, true],
    [{ event: "error", error: "socket" }, false],
    [{ event: "update" }, false],
  ])("the channel is dropped after %j: %s", async (last, ends) => {
    const native = useDesktop();
    const seen: StreamMessage[] = [];
    startToolStream("tool_mtr_start", { host: "h" }, (message) => seen.push(message));
    await settle();
    native.call("tool_mtr_start").resolve(1);
    native.channels.get("__CHANNEL__:1")!(last);
    expect(seen).toEqual([last]);
    expect(native.channels.has("__CHANNEL__:1")).toBe(!ends);
  });

  it("stop waits for the start answer and then stops the stream by its id", async () => {
    const native = useDesktop();
    const stop = startToolStream("tool_mtu_start", { host: "h" }, () => undefined);
    stop();
    await settle();
    expect(native.commands()).toEqual(["tool_mtu_start"]);
    native.call("tool_mtu_start").resolve(42);
    await settle();
    expect(native.commands()).toEqual(["tool_mtu_start", "tool_stream_stop"]);
    expect(native.call("tool_stream_stop").args).toEqual({ id: 42 });
  });

  it("a failed start sends one error message with the failure's text and stops nothing", async () => {
    const native = useDesktop();
    const seen: StreamMessage[] = [];
    const stop = startToolStream("tool_mtr_start", { onEvent: "x" }, (message) => seen.push(message));
    await settle();
    native.call("tool_mtr_start").reject("invalid args `host` for command `tool_mtr_start`: missing");
    stop();
    await settle();
    expect(seen).toEqual([{ event: "error", code: "invalid args `host` for command `tool_mtr_start`: missing" }]);
    expect(native.commands()).toEqual(["tool_mtr_start"]);
    expect(native.channels.size).toBe(0);
  });

  it("without the desktop app the handler gets one error message", async () => {
    useMode("browser");
    const seen: StreamMessage[] = [];
    startToolStream("tool_portscan_start", { host: "h", preset: "web", custom: "" }, (message) => seen.push(message));
    await settle();
    expect(seen).toHaveLength(1);
    expect(seen[0].event).toBe("error");
  });
});

// Complete messages of each stream, as the native side writes them.
const hop = { ttl: 1, ip: null, rdns: null, asn: null, asName: null, country: null, owner: "transit", sent: 3, received: 0, lossPct: 100, lastMs: null, avgMs: null, bestMs: null, worstMs: null, stddevMs: null, reached: false };
const finding = { port: 22, state: "open", ms: 3, service: "ssh", byBanner: true, banner: "SSH-2.0", httpStatus: null, httpServer: null, tls: null, tlsName: null };
const device = { ip: "192.168.1.7", name: null, nameSource: null, kind: "printer", vendor: null, model: null, workgroup: null, ports: [631], services: ["ipp"], ms: 2, isSelf: false, isGateway: false };
const mapping = { externalPort: 8080, internalClient: "192.168.1.7", internalPort: 80, protocol: "TCP", description: null, enabled: true };

type Opener = (onMessage: (message: { event: string }) => void) => void;
const STREAMS: Record<string, [string, Opener]> = {
  mtr: ["tool_mtr_start", (on) => startMtrStream("h", on)],
  mtu: ["tool_mtu_start", (on) => startMtuStream("h", on)],
  portscan: ["tool_portscan_start", (on) => startPortScan("h", "web", "", on)],
  lanscan: ["tool_lanscan_start", (on) => startLanScan({ network: "192.168.1.0/24" }, on)],
};

describe("stream messages checked where the stream is opened", () => {
  async function open(stream: string) {
    const native = useDesktop();
    const [command, start] = STREAMS[stream];
    const seen: { event: string }[] = [];
    start((message) => seen.push(message));
    await settle();
    native.call(command).resolve(3);
    await settle();
    return { native, seen, command, send: (message: unknown) => native.channels.get("__CHANNEL__:1")?.(message) };
  }

  it.each([
    ["mtr", { event: "update", round: 2, hops: [hop], verdict: { kind: "collecting" } }],
    ["mtr", { event: "update", round: 2, hops: [], verdict: null }],
    ["mtu", { event: "done", error: null, ip: "192.0.2.1", pathMtu: 1500, exact: true, probes: 9, verdict: "standard", cancelled: false }],
    ["portscan", { event: "port", ...finding }],
    ["lanscan", { event: "device", ...device }],
    ["lanscan", { event: "router", info: { friendlyName: "Home", mappings: [mapping] } }],
    ["lanscan", { event: "router", info: null }],
    ["portscan", { event: "error", code: "cannot_resolve" }],
    ["mtr", { event: "error", error: { code: "cannot_resolve" } }],
  ])("%s passes %j as it is", async (stream, message) => {
    const { seen, send } = await open(stream);
    send(message);
    expect(seen).toEqual([message]);
  });

  it("leaves out an event the views do not read", async () => {
    const { seen, send, native } = await open("mtu");
    send({ event: "started", ip: 7 });
    send({ event: "probe", size: 1500, result: "ok" });
    expect(seen).toEqual([{ event: "probe", size: 1500, result: "ok" }]);
    expect(native.commands()).toEqual(["tool_mtu_start"]);
  });

  it.each([
    ["mtr", { event: "started", ip: 4 }],
    ["mtr", { event: "update", round: 2, hops: "none", verdict: null }],
    ["mtr", { event: "update", round: 2, hops: [{ ...hop, lossPct: "100" }], verdict: null }],
    ["mtr", { event: "update", round: 2, hops: [{ ...hop, ip: undefined }], verdict: null }],
    ["mtr", { event: "update", round: 2, hops: [hop], verdict: { hop: 3 } }],
    ["mtr", { event: "update", hops: [hop], verdict: null }],
    ["mtu", { event: "probe", size: "1500", result: "ok" }],
    ["mtu", { event: "done", error: null, pathMtu: 1500, probes: 9, verdict: "standard", cancelled: false }],
    ["mtu", { event: "done", error: null, pathMtu: "1500", exact: true, probes: 9, verdict: "standard", cancelled: false }],
    ["mtu", { event: "error", code: 5 }],
    ["portscan", { event: "started", perSecond: 500, concurrency: 64 }],
    ["portscan", { event: "port", ...finding, state: undefined }],
    ["portscan", { event: "port", ...finding, port: "22" }],
    ["portscan", { event: "progress", done: null, total: 10 }],
    ["portscan", { event: "done", open: 1, closed: 0, filtered: 0, cancelled: "no", aborted: false }],
    ["lanscan", { event: "started", clipped: false, perSecond: 200, concurrency: 32 }],
    ["lanscan", { event: "device", ...device, ip: undefined }],
    ["lanscan", { event: "device", ...device, ports: ["631"] }],
    ["lanscan", { event: "device", ...device, services: "ipp" }],
    ["lanscan", { event: "router", info: "Home" }],
    ["lanscan", { event: "router", info: { friendlyName: "Home" } }],
    ["lanscan", { event: "router", info: { mappings: [{ ...mapping, internalPort: "80" }] } }],
    ["lanscan", { event: "done", devices: 3, cancelled: false, aborted: false }],
  ])("%s takes %j for a failure, stops the stream and hears nothing more", async (stream, message) => {
    const { seen, send, native, command } = await open(stream);
    send(message);
    send({ event: "progress", done: 1, total: 2 });
    await settle();
    expect(seen).toEqual([{ event: "error", code: `unexpected answer to ${command}` }]);
    expect(native.call("tool_stream_stop").args).toEqual({ id: 3 });
  });
});
