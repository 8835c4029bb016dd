import { afterEach, describe, expect, it } from "vitest";
import { setPlatform } from "./platform";
import { startToolRun } from "./tool-run";
import { settle, useDesktop, useMode } from "../test-support/fake-native";
import type { ManualPingProbe, TracerouteHop } from "./types";

afterEach(() => setPlatform(undefined));

function recorder<Item>() {
  const seen: string[] = [];
  return {
    seen,
    callbacks: {
      onStarted: (ip: string) => seen.push(`started ${ip}`),
      onProgress: (item: Item) => seen.push(`progress ${JSON.stringify(item)}`),
      onError: (text: string) => seen.push(`error ${text}`),
      onFinished: ({ cancelled }: { cancelled: boolean }) => seen.push(`finished ${cancelled}`),
    },
  };
}

const probe = (sequence: number): ManualPingProbe => ({ sequence, timestampMs: 1000 + sequence, latencyMs: 5 });

describe("tool runs in the desktop app", () => {
  it("registers its three listeners before it sends the start command", async () => {
    const native = useDesktop();
    native.autoRegister = false;
    startToolRun("ping", { host: "example.test", count: 4, intervalMs: 1000 }, recorder<ManualPingProbe>().callbacks);
    await settle();
    expect(native.commands()).toEqual([]);
    native.registerListeners();
    await settle();
    expect(native.log).toEqual([
      "listen:tools:ping-progress",
      "listen:tools:ping-finished",
      "listen:tools:ping-error",
      "invoke:tools_ping_start",
    ]);
    expect(native.call("tools_ping_start").args).toEqual({ host: "example.test", count: 4, intervalMs: 1000, options: null });
  });

  it("holds events that overtake the start answer and replays them after onStarted, in order", async () => {
    const native = useDesktop();
    const { seen, callbacks } = recorder<ManualPingProbe>();
    startToolRun("ping", { host: "h", count: 2, intervalMs: 10 }, callbacks);
    await settle();
    native.emit("tools:ping-progress", { runId: "00000000000000aa", probe: probe(1) });
    native.emit("tools:ping-progress", { runId: "someone-else", probe: probe(9) });
    native.emit("tools:ping-progress", { runId: "00000000000000aa", probe: probe(2) });
    expect(seen).toEqual([]);
    native.call("tools_ping_start").resolve({ runId: "00000000000000aa", resolvedIp: "192.0.2.1" });
    await settle();
    native.emit("tools:ping-finished", { runId: "00000000000000aa", cancelled: false });
    expect(seen).toEqual([
      "started 192.0.2.1",
      `progress ${JSON.stringify(probe(1))}`,
      `progress ${JSON.stringify(probe(2))}`,
      "finished false",
    ]);
    expect(native.listenerCount("tools:ping-progress")).toBe(0);
    expect(native.listenerCount("tools:ping-finished")).toBe(0);
    expect(native.listenerCount("tools:ping-error")).toBe(0);
  });

  it("a finished event held in the queue ends the run during the replay", async () => {
    const native = useDesktop();
    const { seen, callbacks } = recorder<ManualPingProbe>();
    startToolRun("ping", { host: "h", count: 1, intervalMs: 10 }, callbacks);
    await settle();
    native.emit("tools:ping-progress", { runId: "r1", probe: probe(1) });
    native.emit("tools:ping-finished", { runId: "r1", cancelled: false });
    native.emit("tools:ping-progress", { runId: "r1", probe: probe(2) });
    native.call("tools_ping_start").resolve({ runId: "r1", resolvedIp: "192.0.2.1" });
    await settle();
    expect(seen).toEqual(["started 192.0.2.1", `progress ${JSON.stringify(probe(1))}`, "finished false"]);
  });

  it("a stop asked for before the run id is known is sent as soon as the id arrives", async () => {
    const native = useDesktop();
    const { seen, callbacks } = recorder<ManualPingProbe>();
    const run = startToolRun("ping", { host: "h", count: 100, intervalMs: 10 }, callbacks);
    await settle();
    run.stop();
    await settle();
    expect(native.commands()).toEqual(["tools_ping_start"]);
    native.call("tools_ping_start").resolve({ runId: "r7", resolvedIp: "192.0.2.7" });
    await settle();
    expect(native.commands()).toEqual(["tools_ping_start", "tools_stop"]);
    expect(native.call("tools_stop").args).toEqual({ runId: "r7" });
    // The run still ends through its finished event.
    expect(seen).toEqual(["started 192.0.2.7"]);
    native.emit("tools:ping-finished", { runId: "r7", cancelled: true });
    expect(seen).toEqual(["started 192.0.2.7", "finished true"]);
  });

  it("stop after the start answer sends tools_stop at once, and only once", async () => {
    const native = useDesktop();
    const run = startToolRun("ping", { host: "h", count: 100, intervalMs: 10 }, recorder<ManualPingProbe>().callbacks);
    await settle();
    native.call("tools_ping_start").resolve({ runId: "r8", resolvedIp: "192.0.2.8" });
    await settle();
    run.stop();
    run.stop();
    await settle();
    expect(native.commands()).toEqual(["tools_ping_start", "tools_stop"]);
  });

  it("a failed start reports the error text, finishes not cancelled and releases its listeners", async () => {
    const native = useDesktop();
    const { seen, callbacks } = recorder<TracerouteHop>();
    startToolRun("traceroute", { host: "nowhere.test" }, callbacks);
    await settle();
    expect(native.call("tools_traceroute_start").args).toEqual({ host: "nowhere.test" });
    native.call("tools_traceroute_start").reject({ code: "cannot_resolve", host: "nowhere.test" });
    await settle();
    expect(seen).toEqual(["error Couldn't find an address for nowhere.test.", "finished false"]);
    expect(native.listenerCount("tools:traceroute-progress")).toBe(0);
  });

  it("a traceroute error event is shown and the run goes on listening until finished", async () => {
    const native = useDesktop();
    const { seen, callbacks } = recorder<TracerouteHop>();
    startToolRun("traceroute", { host: "2001:db8::1" }, callbacks);
    await settle();
    native.call("tools_traceroute_start").resolve({ runId: "t1", resolvedIp: "2001:db8::1" });
    await settle();
    native.emit("tools:traceroute-error", { runId: "t1", error: { code: "ipv4_only" } });
    const hop: TracerouteHop = { ttl: 1, ip: null, rttMs: null, reached: false };
    native.emit("tools:traceroute-progress", { runId: "t1", hop });
    native.emit("tools:traceroute-finished", { runId: "t1", cancelled: false });
    expect(seen).toEqual([
      "started 2001:db8::1",
      "error Traceroute only works with IPv4 addresses for now.",
      `progress ${JSON.stringify(hop)}`,
      "finished false",
    ]);
  });
});

describe("tool runs without the desktop app", () => {
  it.each([
    ["browser", "ping", "Ping isn't available on this platform yet."],
    ["browser", "traceroute", "Traceroute isn't available on this platform yet."],
    ["android-shell", "traceroute", "Traceroute isn't available on this platform yet."],
  ] as const)("in %s mode a %s reports that it is unavailable just after the call returns", async (mode, kind, text) => {
    useMode(mode, mode === "android-shell" ? { getNetworkInfo: () => null, getPublicIp: () => null, startPing() {}, stopPing() {} } : null);
    const { seen, callbacks } = recorder<unknown>();
    const run = kind === "ping"
      ? startToolRun("ping", { host: "h", count: 1, intervalMs: 1 }, callbacks)
      : startToolRun("traceroute", { host: "h" }, callbacks);
    expect(seen).toEqual([]);
    run.stop();
    await settle();
    expect(seen).toEqual([`error ${text}`, "finished false"]);
  });
});
