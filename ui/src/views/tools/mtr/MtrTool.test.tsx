// The stream tools against a recording native side: the start's arguments, messages of an
// earlier start dropped, a failed start, and the stream stopped when the view goes away.
import { beforeEach, describe, expect, it } from "vitest";
import { render } from "preact";
import { act } from "preact/test-utils";
import { settle, type FakeNative } from "../../../test-support/fake-native";
import { useMountedRoot } from "../../../test-support/mounted-root";
import { MtrTool } from "./MtrTool";
import { MtuTool } from "./MtuTool";

const mounted = useMountedRoot();
let native: FakeNative;
let root: HTMLDivElement;

beforeEach(() => {
  native = mounted.native();
  root = mounted.root();
});

const type = (value: string) => act(() => {
  const input = root.querySelector<HTMLInputElement>('input[type="text"]')!;
  input.value = value;
  input.dispatchEvent(new Event("input", { bubbles: true }));
});
const click = (name: string) => act(() => {
  [...root.querySelectorAll("button")].find((b) => b.textContent?.trim() === name)!.click();
});
// A message on a channel dropped after its stream's last message reaches nobody, as in the shim.
const send = (channel: string, message: unknown) => act(() => native.channels.get(channel)?.(message));
const hop = (ttl: number, reached = false) => ({
  ttl, ip: `192.0.2.${ttl}`, rdns: null, asn: null, asName: null, country: null, owner: "transit", sent: 5, received: 5,
  lossPct: 0, lastMs: 5, avgMs: 5, bestMs: 5, worstMs: 5, stddevMs: 0, reached,
});

describe("the path-loss trace", () => {
  it("traces the cleaned host, drops an earlier start's messages and stops when it goes away", async () => {
    act(() => render(<MtrTool />, root));
    type(" https://Example.net/path ");
    click("Start continuous trace");
    await act(settle);
    const first = native.call("tool_mtr_start");
    expect(first.args.host).toBe("Example.net");
    first.resolve(11);
    await act(settle);
    const firstChannel = String(first.args.onEvent);
    send(firstChannel, { event: "started", host: "Example.net", ip: "192.0.2.9" });
    send(firstChannel, { event: "update", round: 1, hops: [hop(1), hop(2, true)], verdict: { kind: "collecting" } });
    expect(root.querySelectorAll("tbody tr")).toHaveLength(2);
    expect(root.querySelector(".mtr-traced")!.textContent).toBe("Example.net → 192.0.2.9");
    click("Stop");
    await act(settle);
    expect(native.call("tool_stream_stop").args).toEqual({ id: 11 });
    send(firstChannel, { event: "finished", cancelled: true, rounds: 1 });
    // The last round's table stays after the stop.
    expect(root.querySelectorAll("tbody tr")).toHaveLength(2);

    click("Start continuous trace");
    await act(settle);
    const second = native.calls.filter((call) => call.command === "tool_mtr_start")[1];
    second.resolve(12);
    await act(settle);
    send(firstChannel, { event: "update", round: 9, hops: [hop(1)], verdict: null });
    expect(root.querySelector("tbody")).toBeNull();
    act(() => render(null, root));
    await act(settle);
    expect(native.calls.filter((call) => call.command === "tool_stream_stop").map((call) => call.args.id)).toEqual([11, 12]);
  });

  it("shows an unresolvable host's text and ends", async () => {
    act(() => render(<MtrTool />, root));
    type("nowhere.invalid");
    click("Start continuous trace");
    await act(settle);
    const call = native.call("tool_mtr_start");
    call.resolve(3);
    await act(settle);
    send(String(call.args.onEvent), { event: "error", error: { code: "cannot_resolve" } });
    send(String(call.args.onEvent), { event: "finished", cancelled: false, rounds: 0 });
    expect(root.querySelector(".tool-error")!.textContent).toBe("Could not find that host.");
    expect([...root.querySelectorAll("button")].some((b) => b.textContent === "Start continuous trace")).toBe(true);
  });

  it("returns to idle with the text \"error\" when the start command fails", async () => {
    act(() => render(<MtrTool />, root));
    type("example.net");
    click("Start continuous trace");
    await act(settle);
    native.call("tool_mtr_start").reject("Command tool_mtr_start not found");
    await act(settle);
    expect(root.querySelector(".tool-error")!.textContent).toBe("error");
    expect([...root.querySelectorAll("button")].some((b) => b.textContent === "Start continuous trace")).toBe(true);
  });
});

describe("the MTU finder", () => {
  it("lists its probes and shows the report", async () => {
    act(() => render(<MtuTool />, root));
    click("Find the MTU");
    await act(settle);
    const call = native.call("tool_mtu_start");
    expect(call.args.host).toBe("1.1.1.1");
    call.resolve(5);
    await act(settle);
    const channel = String(call.args.onEvent);
    send(channel, { event: "probe", size: 1500, result: "too_big" });
    send(channel, { event: "probe", size: 1492, result: "ok" });
    send(channel, { event: "done", error: null, pathMtu: 1492, exact: false, probes: 2, verdict: "pppoe", cancelled: true });
    expect([...root.querySelectorAll(".tool-lines > div")].map((line) => line.textContent)).toEqual(["1500 bytes: too big", "1492 bytes: passes"]);
    const card = root.querySelector(".tool-card")!.textContent!;
    expect(card).toContain("1492 bytes");
    expect(card).toContain("Stopped before the exact size was found");
  });

  it.each([
    [{ error: "icmp_blocked", pathMtu: null, exact: false, probes: 15, verdict: "standard", cancelled: false }, "The host does not answer test packets (ICMP is blocked), so the MTU cannot be told."],
    [{ error: null, pathMtu: null, exact: false, probes: 0, verdict: "standard", cancelled: true }, ""],
  ])("with report %j shows %j", async (report, text) => {
    act(() => render(<MtuTool />, root));
    click("Find the MTU");
    await act(settle);
    const call = native.call("tool_mtu_start");
    call.resolve(5);
    await act(settle);
    send(String(call.args.onEvent), { event: "done", ...report });
    expect(root.querySelector(".tool-card")!.textContent).toBe(text);
  });
});
