// The incident log against a recording native side.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { render } from "preact";
import { act } from "preact/test-utils";
import { setPlatform } from "../../bridge/platform";
import { settle, useDesktop, type FakeNative } from "../../test-support/fake-native";
import { IncidentLog } from "./IncidentLog";

let native: FakeNative;
let root: HTMLDivElement;
let counts: number[];

const incidents = [
  { timestampMs: Date.UTC(2026, 11, 12, 5, 9, 15), targetId: "gateway", targetLabel: "gw", kind: "packetLoss", detail: { kind: "lossSpike", value: 37.5 } },
  { timestampMs: Date.UTC(2026, 11, 12, 5, 10, 0), targetId: "nas", targetLabel: "<img src=x onerror=alert(1)>", kind: "highLatency", detail: { kind: "latencySpike", value: 8.25 } },
];

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["setInterval", "Date"] });
  vi.setSystemTime(Date.UTC(2026, 11, 12, 5, 9, 15));
  native = useDesktop("main");
  root = document.createElement("div");
  counts = [];
});

afterEach(() => {
  act(() => render(null, root));
  vi.useRealTimers();
  setPlatform(undefined);
});

async function start(list: unknown[]) {
  native.answers.set("get_incidents", list);
  act(() => render(<IncidentLog open close={() => undefined} onCount={(n) => counts.push(n)} />, root));
  await act(settle);
}

const button = (text: string) => [...root.querySelectorAll("button")].find((b) => b.textContent?.includes(text))!;

describe("incident log", () => {
  it("with no incidents both buttons are disabled and the body says so", async () => {
    await start([]);
    expect(button("Export CSV Log").disabled).toBe(true);
    expect(button("Clear").disabled).toBe(true);
    expect(root.textContent).toContain("No packet drop events recorded yet.");
    expect(counts).toEqual([0]);
  });

  it("lists newest first, as text, and reports the count", async () => {
    await start(incidents);
    const rows = [...root.querySelectorAll("tbody tr")].map((row) => row.textContent);
    expect(rows[0]).toContain("<img src=x onerror=alert(1)>High LatencyLatency spiked to 8.3 ms");
    expect(rows[1]).toContain("RouterPacket LossPacket loss spiked to 38%");
    expect(root.querySelector("img")).toBeNull();
    expect(root.textContent).toContain("2 recorded events");
    expect(counts).toEqual([2]);
  });

  it("polls every 3 s", async () => {
    await start(incidents);
    const before = native.commands().filter((c) => c === "get_incidents").length;
    await act(async () => {
      vi.advanceTimersByTime(3_000);
      await settle();
    });
    expect(native.commands().filter((c) => c === "get_incidents").length).toBe(before + 1);
  });

  it("clears on the second click only, and reports 0 at once", async () => {
    await start(incidents);
    act(() => button("Clear").click());
    expect(button("Confirm Clear")).toBeDefined();
    expect(native.commands()).not.toContain("clear_incidents");
    native.answers.set("clear_incidents", null);
    act(() => button("Confirm Clear").click());
    await act(settle);
    expect(native.commands()).toContain("clear_incidents");
    expect(counts.at(-1)).toBe(0);
    expect(root.textContent).toContain("0 recorded events");
  });

  it("exports through the save dialog with a UTC-stamped name", async () => {
    await start(incidents);
    native.answers.set("incidents_to_csv", "timestamp_ms,target,kind,detail\n");
    act(() => button("Export CSV Log").click());
    await act(settle);
    const dialog = native.call("plugin:dialog|save");
    expect(dialog.args.options).toEqual({
      defaultPath: "vessa-incidents-2026-12-12-05-09-15.csv",
      filters: [{ name: "CSV", extensions: ["csv"] }],
    });
    // A cancelled dialog writes nothing.
    dialog.resolve(null);
    await act(settle);
    expect(native.commands()).not.toContain("plugin:fs|write_text_file");
  });
});
