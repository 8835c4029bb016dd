// The Ping and Traceroute views against a recording native side: what a run sends, what it shows
// and that going away stops the run.
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { render } from "preact";
import { act } from "preact/test-utils";
import { setExpertMode } from "../../../preferences";
import { settle, type FakeNative } from "../../../test-support/fake-native";
import { useMountedRoot } from "../../../test-support/mounted-root";
import { PingTool } from "./PingTool";
import { TracerouteTool } from "./TracerouteTool";

const mounted = useMountedRoot();
let native: FakeNative;
let root: HTMLDivElement;

beforeEach(() => {
  native = mounted.native();
  root = mounted.root();
});

afterEach(() => setExpertMode(false));

const button = (name: string) => [...root.querySelectorAll("button")].find((b) => b.textContent?.trim() === name)!;
const tiles = () => [...root.querySelectorAll(".tool-stat-label")].map((label) => label.textContent);

async function startPing(expert: boolean) {
  setExpertMode(expert);
  act(() => render(<PingTool />, root));
  act(() => button("Run").click());
  await act(settle);
  const call = native.call("tools_ping_start");
  call.resolve({ runId: "00000000000000aa", resolvedIp: "192.0.2.7" });
  await act(settle);
  return call.args;
}

const emitProbe = (sequence: number, latencyMs: number | null) =>
  act(() => native.emit("tools:ping-progress", { runId: "00000000000000aa", probe: { sequence, timestampMs: sequence, latencyMs } }));

describe("the Ping view", () => {
  it("in basic mode pings four times without options and shows three tiles and no transcript", async () => {
    const args = await startPing(false);
    expect(args).toEqual({ host: "1.1.1.1", count: 4, intervalMs: 1000, options: null });
    emitProbe(1, 12);
    expect(tiles()).toEqual(["last", "avg", "loss"]);
    expect(root.querySelector(".tool-lines")).toBeNull();
    expect(button("Stop")).toBeDefined();
  });

  it("in expert mode sends an empty options object and the chosen count", async () => {
    setExpertMode(true);
    act(() => render(<PingTool />, root));
    act(() => button("10 pings").click());
    act(() => button("Run").click());
    await act(settle);
    expect(native.call("tools_ping_start").args).toEqual({ host: "1.1.1.1", count: 10, intervalMs: 1000, options: {} });
  });

  it("of an open-ended run draws only the newest 60 probes while the statistics cover all", async () => {
    setExpertMode(true);
    act(() => render(<PingTool />, root));
    act(() => button("∞").click());
    act(() => button("Run").click());
    await act(settle);
    native.call("tools_ping_start").resolve({ runId: "00000000000000aa", resolvedIp: "192.0.2.7" });
    await act(settle);
    for (let i = 1; i <= 1_100; i++) emitProbe(i, i % 10 === 0 ? null : 10 + (i % 7));
    const points = root.querySelector(".tool-sparkline polyline")?.getAttribute("points")?.split(" ") ?? [];
    const drawn = [...root.querySelectorAll(".tool-sparkline polyline")].reduce((n, line) => n + line.getAttribute("points")!.split(" ").length, 0);
    expect(points.length).toBeGreaterThan(0);
    expect(drawn).toBe(54);
    expect(root.querySelector(".tool-stat-value")!.textContent).toBe("1100");
    // The transcript block holds the newest 1,000 lines only.
    expect(root.querySelectorAll(".tool-lines > div")).toHaveLength(1_000);
    expect(root.querySelector(".tool-lines > div:last-child")!.textContent).toBe("Request timeout for icmp_seq 1100");
  });

  it("stops its run when it goes away and ignores events of other runs", async () => {
    await startPing(true);
    act(() => native.emit("tools:ping-progress", { runId: "ffffffffffffffff", probe: { sequence: 1, timestampMs: 1, latencyMs: 5 } }));
    expect(root.querySelector(".tool-stats")!.textContent).toContain("0");
    act(() => render(null, root));
    await act(settle);
    expect(native.call("tools_stop").args).toEqual({ runId: "00000000000000aa" });
  });

  it("shows the text of a host that cannot be resolved", async () => {
    setExpertMode(false);
    act(() => render(<PingTool />, root));
    act(() => button("Run").click());
    await act(settle);
    native.call("tools_ping_start").reject({ code: "cannot_resolve", host: "1.1.1.1" });
    await act(settle);
    expect(root.querySelector(".tool-error")!.textContent).toContain("1.1.1.1");
    expect(button("Run")).toBeDefined();
  });
});

describe("the Traceroute view", () => {
  it("shows its hops and stops its run when it goes away", async () => {
    act(() => render(<TracerouteTool />, root));
    act(() => button("Run").click());
    await act(settle);
    expect(native.call("tools_traceroute_start").args).toEqual({ host: "1.1.1.1" });
    native.call("tools_traceroute_start").resolve({ runId: "00000000000000bb", resolvedIp: "1.1.1.1" });
    await act(settle);
    act(() => native.emit("tools:traceroute-progress", { runId: "00000000000000bb", hop: { ttl: 1, ip: null, rttMs: null, reached: false } }));
    const lines = [...root.querySelectorAll(".tool-lines > div")].map((line) => line.textContent);
    expect(lines).toEqual(["traceroute to 1.1.1.1 (1.1.1.1), 30 hops max", " 1  * * *"]);
    act(() => render(null, root));
    await act(settle);
    expect(native.call("tools_stop").args).toEqual({ runId: "00000000000000bb" });
  });
});
