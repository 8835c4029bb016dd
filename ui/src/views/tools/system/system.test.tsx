// The System view against a recording native side: polling while shown, the sort switch, the
// guarded end button, and the cards without data.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { render } from "preact";
import { act } from "preact/test-utils";
import { type FakeNative } from "../../../test-support/fake-native";
import { useMountedRoot } from "../../../test-support/mounted-root";
import { loadTone } from "./system-model";
import { SystemTool } from "./SystemTool";

const mounted = useMountedRoot();
let native: FakeNative;
let root: HTMLDivElement;
beforeEach(() => {
  vi.useFakeTimers();
  native = mounted.native();
  root = mounted.root();
});
afterEach(() => {
  vi.useRealTimers();
});

const flush = () => act(async () => {
  for (let i = 0; i < 5; i++) await Promise.resolve();
});
const count = (command: string) => native.commands().filter((name) => name === command).length;
const answerAll = async (command: string, value: unknown) => {
  for (const call of native.calls.filter((c) => c.command === command)) call.resolve(value);
  native.calls.splice(0, native.calls.length, ...native.calls.filter((c) => c.command !== command));
  await flush();
};

it.each([
  [0, "good"],
  [70, "good"],
  [70.1, "warn"],
  [90, "warn"],
  [90.5, "bad"],
])("a load of %d %% is %s", (pct, tone) => expect(loadTone(pct)).toBe(tone));

describe("the System view", () => {
  it("polls every 1.5 s only while shown, and at once with a new sort key", async () => {
    act(() => render(<SystemTool active={false} />, root));
    expect(native.commands()).toEqual([]);
    act(() => render(<SystemTool active />, root));
    expect(native.call("get_processes").args).toEqual({ sortBy: "cpu", limit: 12 });
    expect(count("get_system_snapshot")).toBe(1);
    await act(async () => void vi.advanceTimersByTime(1_500));
    expect(count("get_system_snapshot")).toBe(2);
    act(() => [...root.querySelectorAll("button")].find((b) => b.textContent === "Memory")!.click());
    expect(native.calls.filter((c) => c.command === "get_processes").at(-1)!.args).toEqual({ sortBy: "memory", limit: 12 });
    act(() => render(<SystemTool active={false} />, root));
    const before = native.commands().length;
    await act(async () => void vi.advanceTimersByTime(6_000));
    expect(native.commands().length).toBe(before);
  });

  it("shows no core grid for one core and says when there is no GPU data", async () => {
    act(() => render(<SystemTool active />, root));
    expect(root.textContent).toContain("Loading…");
    expect(root.textContent).toContain("Loading processes…");
    await answerAll("get_system_snapshot", { cpuPct: 12, cpuPerCore: [12], memUsedBytes: 1_500_000_000, memTotalBytes: 8_000_000_000, gpu: null });
    expect(root.querySelector(".system-cores")).toBeNull();
    expect(root.textContent).toContain("GPU data unavailable on this machine.");
    expect(root.textContent).toContain("1.5 GB / 8.0 GB");
    await act(async () => void vi.advanceTimersByTime(1_500));
    await answerAll("get_system_snapshot", { cpuPct: 50, cpuPerCore: [95, 5], memUsedBytes: 1, memTotalBytes: 2, gpu: { usagePct: 33.4, dedicatedMemBytes: 999_999 } });
    expect(root.querySelectorAll(".system-core")).toHaveLength(2);
    expect(root.querySelector(".system-core")!.getAttribute("title")).toBe("Core 0: 95%");
    expect(root.textContent).toContain("33% · 1000 KB");
  });

  it("reads values the machine could not give as unknown", async () => {
    act(() => render(<SystemTool active />, root));
    await answerAll("get_system_snapshot", { cpuPct: null, cpuPerCore: [null, 40], memUsedBytes: null, memTotalBytes: 8_000_000_000, gpu: null });
    expect(root.querySelector(".system-core")!.getAttribute("title")).toBe("Core 0: -%");
    expect(root.querySelector('[aria-label="RAM"]')!.getAttribute("aria-valuenow")).toBe("0");
    expect(root.textContent).not.toContain("NaN");
  });

  it("ends a process on the second click within 3 s, and only arms it after that", async () => {
    act(() => render(<SystemTool active />, root));
    await answerAll("get_processes", [
      { pid: 4242, name: "busy", cpuPct: 80.25, memBytes: 1_500_000, canEnd: true },
      { pid: 7, name: "calm", cpuPct: 0, memBytes: 1, canEnd: true },
    ]);
    const end = () => root.querySelector<HTMLButtonElement>(".system-end button")!;
    expect(root.querySelector("tbody tr")!.textContent).toContain("80.3%");
    act(() => end().click());
    expect(end().textContent).toBe("Confirm");
    await act(async () => void vi.advanceTimersByTime(3_100));
    expect(end().textContent).toBe("End");
    act(() => end().click());
    expect(native.commands()).not.toContain("kill_process");
    act(() => end().click());
    expect(native.call("kill_process").args).toEqual({ pid: 4242 });
    native.call("kill_process").resolve(null);
    await flush();
    expect([...root.querySelectorAll("tbody tr")].map((row) => row.querySelector("td")!.textContent)).toEqual(["calm"]);
  });

  it("offers End only for the processes the program may end", async () => {
    act(() => render(<SystemTool active />, root));
    await answerAll("get_processes", [
      { pid: 4242, name: "mine", cpuPct: 1, memBytes: 1, canEnd: true },
      { pid: 1, name: "systemd", cpuPct: 0, memBytes: 1, canEnd: false },
      { pid: 900, name: "older", cpuPct: 0, memBytes: 1 },
    ]);
    const rows = [...root.querySelectorAll("tbody tr")].map((row) => [row.querySelector("td")!.textContent, row.querySelector(".system-end button") !== null]);
    expect(rows).toEqual([["mine", true], ["systemd", false], ["older", false]]);
  });
});
