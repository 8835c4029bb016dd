// The dashboard's data flow against a recording native side: what it calls at start, per range,
// while hidden, and when the target changes.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { render } from "preact";
import { act } from "preact/test-utils";
import { setPlatform } from "../../bridge/platform";
import type { HistoryRange } from "../../bridge/types";
import { useDesktop, type FakeNative } from "../../test-support/fake-native";
import { useDashboardData } from "./use-dashboard-data";

let native: FakeNative;
let hidden = false;
let root: HTMLDivElement;
let latest: ReturnType<typeof useDashboardData>;

function Probe({ target, range }: { target: string; range: HistoryRange }) {
  latest = useDashboardData(target, range);
  return null;
}

const show = (target: string, range: HistoryRange) => act(() => render(<Probe target={target} range={range} />, root));
const polls = () =>
  native.calls
    .filter((call) => call.command === "get_history" || call.command === "get_range_score")
    .map((call) => `${call.command}:${call.args.targetId}:${call.args.range}`);
const setHidden = (value: boolean) =>
  act(() => {
    hidden = value;
    document.dispatchEvent(new Event("visibilitychange"));
  });

beforeEach(() => {
  vi.useFakeTimers();
  hidden = false;
  Object.defineProperty(document, "visibilityState", { configurable: true, get: () => (hidden ? "hidden" : "visible") });
  native = useDesktop("main");
  root = document.createElement("div");
});

afterEach(() => {
  act(() => render(null, root));
  vi.useRealTimers();
  setPlatform(undefined);
});

describe("dashboard data", () => {
  it("starts with the reloads, the one-off reads, the address refreshes and four polls", () => {
    show("wan", "5m");
    expect(native.calls.map((call) => call.command).sort()).toEqual(
      [
        "get_history", "get_history", "get_history", "get_incidents", "get_network_geo", "get_ping_mode", "get_public_ip",
        "get_range_score", "get_service_targets", "get_settings",
      ].sort(),
    );
    expect(native.log).toContain("listen:vessa:metrics-update");
    expect(native.log).toContain("listen:vessa:settings-changed");
  });

  it.each([
    ["1m", 2_000],
    ["5m", 5_000],
    ["1h", 30_000],
    ["24h", 60_000],
  ] as const)("on %s the four polls repeat every %d ms", (range, interval) => {
    show("wan", range);
    native.calls.length = 0;
    act(() => {
      vi.advanceTimersByTime(interval - 1);
    });
    expect(polls()).toEqual([]);
    act(() => {
      vi.advanceTimersByTime(1);
    });
    expect(polls().sort()).toEqual([`get_history:gateway:${range}`, `get_history:wan:${range}`, `get_history:wan:${range}`, `get_range_score:wan:${range}`].sort());
  });

  it("a range change sends four calls at once", () => {
    show("wan", "5m");
    native.calls.length = 0;
    show("wan", "24h");
    expect(polls().length).toBe(4);
    expect(polls().every((p) => p.endsWith(":24h"))).toBe(true);
  });

  it("a hidden page stops polling and listening; shown again it calls at once", async () => {
    show("wan", "1m");
    await act(async () => undefined);
    setHidden(true);
    expect(native.log).toContain("unlisten:vessa:metrics-update");
    native.calls.length = 0;
    act(() => {
      vi.advanceTimersByTime(10_000);
    });
    expect(polls()).toEqual([]);
    setHidden(false);
    expect(polls().length).toBe(4);
    expect(native.listenerCount("vessa:metrics-update")).toBe(1);
  });

  it("drops a late history of the previous target", async () => {
    show("wan", "5m");
    const old = native.calls.find((call) => call.command === "get_history" && call.args.targetId === "wan")!;
    show("quad9", "5m");
    const fresh = native.calls.find((call) => call.command === "get_history" && call.args.targetId === "quad9")!;
    await act(async () => {
      fresh.resolve([{ timestampMs: 2, latencyMs: 9 }]);
      old.resolve([{ timestampMs: 1, latencyMs: 99 }]);
    });
    expect(latest.histories.active).toEqual([{ timestampMs: 2, latencyMs: 9 }]);
  });

  it("takes each metrics payload whole and reloads on a settings change", async () => {
    show("wan", "5m");
    act(() => native.emit("vessa:metrics-update", { vessaScore: { score: 80, state: "instant" }, gateway: null, wan: null, activeTarget: null, targets: [] }));
    expect(latest.metrics?.vessaScore.score).toBe(80);
    native.calls.length = 0;
    act(() => native.emit("vessa:settings-changed", null));
    expect(native.calls.map((call) => call.command).sort()).toEqual(["get_service_targets", "get_settings"]);
  });
});
