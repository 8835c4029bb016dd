// The long-run view against a recording native side: what a start sends, a running test picked
// up at opening with its samples pulled page by page, the summary stored at the stop, and the
// guarded delete.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { render } from "preact";
import { act } from "preact/test-utils";
import { settle, type FakeNative } from "../../../test-support/fake-native";
import { useMountedRoot } from "../../../test-support/mounted-root";
import { LongrunTool, PAGE_ROWS } from "./LongrunTool";

const mounted = useMountedRoot();
let native: FakeNative;
let root: HTMLDivElement;

beforeEach(() => {
  native = mounted.native();
  root = mounted.root();
});
afterEach(() => {
  vi.useRealTimers();
});

const click = (name: string) => act(() => {
  [...root.querySelectorAll("button")].find((b) => b.textContent?.trim() === name || b.getAttribute("aria-label") === name)!.click();
});
const pending = (command: string) => native.calls.filter((call) => call.command === command);
const answer = async (command: string, value: unknown) => {
  const call = pending(command)[0];
  native.calls.splice(native.calls.indexOf(call), 1);
  call.resolve(value);
  await act(settle);
};

const session = (id: number, extra: Record<string, unknown> = {}) => ({
  id, startedAtMs: 1_000_000, endedAtMs: null, intervalMs: 1_000, durationS: 0,
  targets: [{ key: "internet", label: "Internet" }], meta: {}, summary: null, sampleCount: 0, running: false, ...extra,
});

describe("the long-run view", () => {
  it("starts a test with the chosen targets, interval and duration", async () => {
    native.answers.set("get_network_info", { name: "eth0", description: "", interfaceType: "Ethernet", localIp: "192.168.1.20", gatewayIp: "0.0.0.0" });
    native.answers.set("longrun_running", null);
    native.answers.set("longrun_sessions", []);
    native.answers.set("get_network_geo", { ip: "203.0.113.7", isp: "Example Net", country: "PT" });
    native.answers.set("tool_rdap_offline", { kind: "offline", offline: { asn: 64500, name: "EXAMPLE" } });
    act(() => render(<LongrunTool />, root));
    await act(settle);
    // Without a router the Router chip is off and disabled.
    expect([...root.querySelectorAll("button")].find((b) => b.textContent === "Router")!.disabled).toBe(true);
    const host = root.querySelector<HTMLInputElement>('input[type="text"]')!;
    act(() => {
      host.value = " https://example.net/x ";
      host.dispatchEvent(new Event("input", { bubbles: true }));
    });
    click("1 s");
    click("15 min");
    click("Start test");
    await act(settle);
    const start = native.call("longrun_start");
    expect(JSON.parse(String(start.args.config))).toEqual({
      targets: [{ key: "internet", label: "Internet" }, { key: "host", label: "example.net", host: "example.net" }],
      interval_ms: 1_000, duration_s: 900,
      meta: { appVersion: "0.9.98", networkType: "Ethernet", publicIp: "203.0.113.7", isp: "Example Net", country: "PT", asn: "AS64500 EXAMPLE" },
    });
    start.reject({ code: "cannot_resolve", host: "example.net" });
    await act(settle);
    expect(root.querySelector(".tool-error")!.textContent).toBe("Cannot find example.net. Check the name.");
  });

  it("refuses a start with nothing to measure", async () => {
    native.answers.set("longrun_running", null);
    native.answers.set("longrun_sessions", []);
    act(() => render(<LongrunTool />, root));
    await act(settle);
    click("Internet");
    click("Router");
    click("Start test");
    expect(root.querySelector(".tool-error")!.textContent).toBe("Choose at least one thing to measure.");
    expect(native.commands()).not.toContain("longrun_start");
  });

  it("picks up a running test, pulls its samples page by page and stores the summary when stopped", async () => {
    // The view's once-a-second poll stays still, so a slow run cannot slip extra calls between these.
    vi.useFakeTimers({ toFake: ["setInterval", "clearInterval"] });
    native.answers.set("get_network_info", { name: "eth0", description: "", interfaceType: "", localIp: "", gatewayIp: "192.168.1.1" });
    act(() => render(<LongrunTool />, root));
    await answer("longrun_running", 7);
    await answer("longrun_sessions", [session(7, { running: true }), session(6, { summary: { worstLossPct: 12.5, outages: 2 } })]);
    const full = Array.from({ length: PAGE_ROWS }, (_, i) => [i + 1, 1_000_000 + i * 1_000, "internet", i % 100 === 0 ? null : 10]);
    expect(pending("longrun_samples")[0].args).toEqual({ sessionId: 7, afterId: 0, limit: PAGE_ROWS });
    await answer("longrun_samples", full);
    expect(pending("longrun_samples")[0].args).toEqual({ sessionId: 7, afterId: PAGE_ROWS, limit: PAGE_ROWS });
    await answer("longrun_samples", [[PAGE_ROWS + 1, 1_000_000 + PAGE_ROWS * 1_000, "internet", 12], [PAGE_ROWS + 2, 1, "gone", 5]]);
    expect(root.textContent).toContain("Recording");
    expect(root.textContent).toContain("Internet · worst loss 12.5 %  ·  outages 2".replace("Internet · ", "Internet  ·  "));
    click("Stop");
    await answer("longrun_stop", null);
    await answer("longrun_samples", []);
    const summary = native.call("longrun_set_summary").args.summary as { targets: { sent: number; lost: number }[] };
    expect(summary.targets[0]).toMatchObject({ sent: PAGE_ROWS + 1, lost: PAGE_ROWS / 100 });
    native.call("longrun_set_summary").resolve(null);
    await act(settle);
    expect(root.textContent).toContain("Finished");
  });

  it("deletes a past test on the second click only", async () => {
    native.answers.set("longrun_running", null);
    act(() => render(<LongrunTool />, root));
    await answer("longrun_sessions", [session(3)]);
    click("Delete");
    expect(native.commands()).not.toContain("longrun_delete");
    click("Delete");
    expect(native.call("longrun_delete").args).toEqual({ sessionId: 3 });
  });
});
