import { afterEach, describe, expect, it } from "vitest";
import * as dashboard from "./dashboard";
import { setPlatform } from "./platform";
import { settle, useDesktop, useMode } from "../test-support/fake-native";
import type { AndroidHost } from "./android-host";
import type { AppSettings, OverlaySettings, WidgetSettings } from "./types";

afterEach(() => setPlatform(undefined));

const guarded: [string, () => Promise<unknown>][] = [
  ["Service targets", () => dashboard.getServiceTargets()],
  ["ISP / location lookup", () => dashboard.getNetworkGeo()],
  ["Update check", () => dashboard.getAppStatus()],
  ["Target selection", () => dashboard.setActiveTarget("wan")],
  ["Latency history", () => dashboard.getHistory("wan", "1m")],
  ["Vessa score", () => dashboard.getRangeScore("wan", "1h")],
  ["Incident log", () => dashboard.getIncidents()],
  ["Incident log", () => dashboard.clearIncidents()],
  ["Incident export", () => dashboard.incidentsToCsv()],
  ["Speed test", () => dashboard.runSpeedTest()],
  ["Ping mode", () => dashboard.getPingMode()],
  ["Diagnostics", () => dashboard.runDiagnostics("wan", () => undefined)],
  ["Settings", () => dashboard.getSettings()],
  ["Settings", () => dashboard.updateSettings({} as AppSettings)],
  ["Game overlay", () => dashboard.updateOverlaySettings({} as OverlaySettings)],
  ["Mini widget", () => dashboard.updateWidgetSettings({} as WidgetSettings)],
  ["Mini widget", () => dashboard.enterWidgetMode()],
  ["Restart as administrator", () => dashboard.relaunchAsAdmin()],
  ["Port check", () => dashboard.toolsPortCheck("h", [80])],
  ["DNS lookup", () => dashboard.toolsDnsLookup("h")],
  ["Tool history", () => dashboard.getToolHistory()],
  ["Tool history", () => dashboard.clearToolHistory()],
  ["System monitor", () => dashboard.getSystemSnapshot()],
  ["Process list", () => dashboard.getProcesses("cpu", 10)],
  ["Process control", () => dashboard.killProcess(1)],
  ["Game server ping", () => dashboard.listGames()],
  ["Game server ping", () => dashboard.listGameServers("dota2")],
  ["Game server ping", () => dashboard.pingGameServers(["192.0.2.1"])],
];

describe("dashboard operations outside the desktop app", () => {
  it.each(["browser", "android-shell"] as const)("fail with PlatformUnavailableError for their feature in %s mode", async (mode) => {
    useMode(mode, { getNetworkInfo: () => null, getPublicIp: () => null, startPing() {}, stopPing() {} });
    for (const [feature, operation] of guarded) {
      await expect(operation()).rejects.toMatchObject({
        name: "PlatformUnavailableError",
        message: `${feature} isn't available on this platform yet.`,
      });
    }
  });

  it("the window operations succeed with nothing", async () => {
    useMode("browser");
    await expect(dashboard.showMainWindow()).resolves.toBeNull();
    await expect(dashboard.quitApp()).resolves.toBeNull();
    await expect(dashboard.openGameServerPingWindow()).resolves.toBeNull();
  });

  it("the network interface and public address fail in a plain browser", async () => {
    useMode("browser");
    await expect(dashboard.getNetworkInfo()).rejects.toThrow("Network interface info isn't available on this platform yet.");
    await expect(dashboard.getPublicIp()).rejects.toThrow("Public IP lookup isn't available on this platform yet.");
  });

  it.each([
    ['{"name":"wlan0","description":"Wi-Fi","interfaceType":"Wireless","localIp":"192.0.2.5","gatewayIp":"192.0.2.1"}',
      { name: "wlan0", description: "Wi-Fi", interfaceType: "Wireless", localIp: "192.0.2.5", gatewayIp: "192.0.2.1" }],
    [null, { name: "", description: "Unavailable", interfaceType: "Unknown", localIp: "", gatewayIp: "" }],
    ["{broken", { name: "", description: "Unavailable", interfaceType: "Unknown", localIp: "", gatewayIp: "" }],
    ["[]", { name: "", description: "Unavailable", interfaceType: "Unknown", localIp: "", gatewayIp: "" }],
  ])("the Android shell answers the network interface from %j", async (answer, expected) => {
    const host: AndroidHost = { getNetworkInfo: () => answer, getPublicIp: () => null, startPing() {}, stopPing() {} };
    useMode("android-shell", host);
    await expect(dashboard.getNetworkInfo()).resolves.toEqual(expected);
  });

  it.each([["198.51.100.7", "198.51.100.7"], ["", "Unavailable"], [null, "Unavailable"], [undefined, "Unavailable"]])(
    "the Android shell answers the public address %j as %j",
    async (answer, expected) => {
      useMode("android-shell", { getNetworkInfo: () => null, getPublicIp: () => answer, startPing() {}, stopPing() {} });
      await expect(dashboard.getPublicIp()).resolves.toBe(expected);
    },
  );
});

describe("dashboard operations in the desktop app", () => {
  it("send their arguments with the commands' own keys, null for values left out", async () => {
    const native = useDesktop();
    void dashboard.runSpeedTest();
    void dashboard.getToolHistory();
    void dashboard.getToolHistory("ping", 5);
    void dashboard.getHistory("gateway", "24h");
    void dashboard.getProcesses("memory", 20);
    await settle();
    expect(native.calls.map((call) => [call.command, call.args])).toEqual([
      ["run_speed_test", { bytes: null }],
      ["get_tool_history", { tool: null, limit: null }],
      ["get_tool_history", { tool: "ping", limit: 5 }],
      ["get_history", { targetId: "gateway", range: "24h" }],
      ["get_processes", { sortBy: "memory", limit: 20 }],
    ]);
  });

  it("pass the native result and failure on unchanged", async () => {
    const native = useDesktop();
    const targets = dashboard.getServiceTargets();
    const score = dashboard.getRangeScore("nope", "5m");
    await settle();
    native.call("get_service_targets").resolve([{ id: "wan" }]);
    native.call("get_range_score").reject({ code: "unknown_target", id: "nope" });
    await expect(targets).resolves.toEqual([{ id: "wan" }]);
    await expect(score).rejects.toEqual({ code: "unknown_target", id: "nope" });
  });

  it("check each record once: a malformed answer fails the command with a text", async () => {
    const native = useDesktop();
    const games = dashboard.listGames();
    const processes = dashboard.getProcesses("cpu", 5);
    const status = dashboard.getAppStatus();
    await settle();
    native.call("list_games").resolve([{ slug: "cs2", name: "Counter-Strike 2" }]);
    native.call("get_processes").resolve([{ pid: "12", name: "x", cpuPct: 1, memBytes: 2 }]);
    native.call("get_app_status").resolve(null);
    await expect(games).resolves.toEqual([{ slug: "cs2", name: "Counter-Strike 2" }]);
    await expect(processes).rejects.toBe("unexpected answer to get_processes");
    await expect(status).rejects.toBe("unexpected answer to get_app_status");
  });

  it("the diagnosis listens to its progress before it starts and stops listening when it has answered", async () => {
    const native = useDesktop();
    native.autoRegister = false;
    const progress: unknown[] = [];
    const report = dashboard.runDiagnostics("wan", (step) => progress.push(step));
    await settle();
    expect(native.commands()).toEqual([]);
    native.registerListeners();
    await settle();
    expect(native.log).toEqual(["listen:vessa:diagnose-progress", "invoke:run_diagnostics"]);
    expect(native.call("run_diagnostics").args).toEqual({ targetId: "wan" });
    native.emit("vessa:diagnose-progress", { event: "started", check: "link" });
    // Not an event the view knows: dropped at the bridge.
    native.emit("vessa:diagnose-progress", { check: "link", done: false });
    native.call("run_diagnostics").reject({ code: "internal", detail: "x" });
    await expect(report).rejects.toEqual({ code: "internal", detail: "x" });
    expect(progress).toEqual([{ event: "started", check: "link" }]);
    expect(native.listenerCount("vessa:diagnose-progress")).toBe(0);
  });
});
