// The History view's summaries and details, and the view against a recording native side.
import { beforeEach, describe, expect, it } from "vitest";
import { render } from "preact";
import { act } from "preact/test-utils";
import { dashboardText } from "../../../i18n/dashboard-texts";
import { settle, type FakeNative } from "../../../test-support/fake-native";
import { useMountedRoot } from "../../../test-support/mounted-root";
import { entryDetails, summaryLine, type HistoryEntry } from "./history-model";
import { HistoryTool } from "./HistoryTool";

const entry = (tool: string, summary: Record<string, unknown> | null, extra: Partial<HistoryEntry> = {}): HistoryEntry => ({
  id: 1, tool, host: "example.net", resolvedIp: null, startedAtMs: 0, finishedAtMs: 0, cancelled: false, summary, ...extra,
});

describe("a history entry's summary line", () => {
  it.each([
    [entry("ping", { sent: 4, received: 3, packetLossPct: 25, avgMs: 11.6 }), "3/4 received, 25% loss, avg 12 ms"],
    [entry("ping", { sent: 4, received: 0, packetLossPct: 100, avgMs: null }), "0/4 received, 100% loss"],
    [entry("ping", {}), "0/0 received, 0% loss"],
    [entry("ping", null), "0/0 received, 0% loss"],
    [entry("traceroute", { hops: [{ ttl: 1, ip: "192.0.2.1", rttMs: 1, reached: true }], reached: true }), "1 hop, reached destination"],
    [entry("traceroute", { hops: [{}, {}], reached: false }), "2 hops, did not reach destination"],
    [entry("portCheck", { results: [{ port: 80, open: true }, { port: 443, open: false }, { port: 22, open: true }] }), "2/3 ports open"],
    [entry("dnsLookup", { records: [{ recordType: "A", value: "192.0.2.1" }] }), "1 record"],
    [entry("dnsLookup", { records: "garbage" }), "0 records"],
  ])("%j reads %j", (item, text) => {
    expect(summaryLine(item, dashboardText("en"))).toBe(text);
  });
});

describe("a history entry's details", () => {
  it.each([
    [entry("ping", { probes: [{ sequence: 1, latencyMs: 11.6 }, { sequence: 2, latencyMs: null }] }),
      { kind: "chips", chips: [{ text: "#1 12ms", tone: null }, { text: "#2 timeout", tone: "bad" }] }],
    [entry("traceroute", { hops: [{ ttl: 1, ip: null, rttMs: null, reached: false }, { ttl: 2, ip: "192.0.2.1", rttMs: 0, reached: false },
      { ttl: 3, ip: "192.0.2.9", rttMs: 9, reached: true }] }),
      { kind: "lines", lines: [{ text: " 1  * * *", tone: null }, { text: " 2  192.0.2.1  <1 ms", tone: null }, { text: " 3  192.0.2.9  9 ms", tone: "good" }] }],
    [entry("portCheck", { results: [{ port: 443, open: true }, { port: 25, open: false }] }),
      { kind: "chips", chips: [{ text: "443 open", tone: "good" }, { text: "25 closed", tone: null }] }],
    [entry("dnsLookup", { records: [{ recordType: "MX", value: "10 mail.example.net", ttlSecs: 300 }] }),
      { kind: "lines", lines: [{ recordType: "MX", text: "10 mail.example.net", tone: null }] }],
  ])("of %j", (item, details) => {
    expect(entryDetails(item, dashboardText("en").table)).toEqual(details);
  });
});

describe("the History view", () => {
  const mounted = useMountedRoot();
  let native: FakeNative;
  let root: HTMLDivElement;
  beforeEach(() => {
    native = mounted.native();
    root = mounted.root();
  });
  const button = (text: string) => [...root.querySelectorAll("button")].find((b) => b.textContent?.trim() === text)!;
  const pick = (value: string) => act(() => {
    const select = root.querySelector("select")!;
    select.value = value;
    select.dispatchEvent(new Event("change", { bubbles: true }));
  });

  it("loads when shown, reloads on a filter change and clears only the filtered tool", async () => {
    act(() => render(<HistoryTool active={false} />, root));
    expect(native.commands()).toEqual([]);
    act(() => render(<HistoryTool active />, root));
    expect(native.call("get_tool_history").args).toEqual({ tool: null, limit: 200 });
    native.call("get_tool_history").resolve([entry("ping", { sent: 4, received: 4, packetLossPct: 0, avgMs: 3 })]);
    await act(settle);
    expect(root.querySelector(".history-second")!.textContent).toContain("4/4 received, 0% loss, avg 3 ms");
    pick("ping");
    const calls = native.calls.filter((call) => call.command === "get_tool_history");
    expect(calls[1].args).toEqual({ tool: "ping", limit: 200 });
    calls[1].resolve([entry("ping", {}, { id: 2 })]);
    await act(settle);
    act(() => button("Clear").click());
    expect(native.commands()).not.toContain("clear_tool_history");
    act(() => button("Click again to confirm").click());
    expect(native.call("clear_tool_history").args).toEqual({ tool: "ping" });
    native.call("clear_tool_history").resolve(null);
    await act(settle);
    const reload = native.calls.filter((call) => call.command === "get_tool_history")[2];
    expect(reload.args).toEqual({ tool: "ping", limit: 200 });
    reload.resolve([]);
    await act(settle);
    expect(root.querySelector(".history-empty")!.textContent).toBe("No runs recorded yet.");
  });

  it("expands one entry at a time", async () => {
    act(() => render(<HistoryTool active />, root));
    native.call("get_tool_history").resolve([
      entry("portCheck", { results: [{ port: 443, open: true }] }, { id: 1 }),
      entry("dnsLookup", { records: [{ recordType: "A", value: "192.0.2.1" }] }, { id: 2 }),
    ]);
    await act(settle);
    const rows = () => [...root.querySelectorAll<HTMLButtonElement>(".history-row")];
    act(() => rows()[0].click());
    expect(root.querySelectorAll(".history-details")).toHaveLength(1);
    act(() => rows()[1].click());
    expect(root.querySelector(".history-details")!.textContent).toBe("A 192.0.2.1");
    act(() => rows()[1].click());
    expect(root.querySelector(".history-details")).toBeNull();
  });
});
