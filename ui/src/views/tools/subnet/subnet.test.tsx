// The subnet calculator's rows and copied text, the split field, and the view against a
// recording native side.
import { beforeEach, describe, expect, it } from "vitest";
import { render } from "preact";
import { act } from "preact/test-utils";
import { settle, type FakeNative } from "../../../test-support/fake-native";
import { useMountedRoot } from "../../../test-support/mounted-root";
import { nextPrefix, readSplitPrefix, subnetCopyText, subnetRows, type SubnetInfo } from "./subnet-model";
import { SubnetTool } from "./SubnetTool";

const v4: SubnetInfo = {
  version: 4, address: "192.168.1.10", prefix: 24, network: "192.168.1.0", broadcast: "192.168.1.255",
  firstHost: "192.168.1.1", lastHost: "192.168.1.254", hostCount: "254", addressCount: "256", mask: "255.255.255.0",
  wildcard: "0.0.0.255", maskBinary: "11111111.11111111.11111111.00000000", class: "C", kind: "private", isNetworkAddress: false,
};
const v6all: SubnetInfo = {
  version: 6, address: "::", prefix: 0, network: "::", broadcast: "", firstHost: "::", lastHost: "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff",
  hostCount: "340282366920938463463374607431768211456", addressCount: "340282366920938463463374607431768211456",
  mask: "::", wildcard: null, maskBinary: "", class: null, kind: "unspecified", isNetworkAddress: true,
};

describe("the subnet result", () => {
  it.each([
    [v4, ["Network", "Broadcast", "First host", "Last host", "Usable hosts", "Addresses", "Mask", "Wildcard", "Mask in binary", "Class", "Type"]],
    [v6all, ["Network", "First host", "Last host", "Usable hosts", "Mask", "Type"]],
    [{ ...v4, kind: "something_new", broadcast: null }, ["Network", "First host", "Last host", "Usable hosts", "Addresses", "Mask", "Wildcard", "Mask in binary", "Class", "Type"]],
  ])("shows the rows that have values", (info, labels) => {
    expect(subnetRows(info).map((row) => row.label)).toEqual(labels);
  });

  it("keeps an IPv6 count as its full decimal text and names the kind", () => {
    const rows = subnetRows(v6all);
    expect(rows.find((row) => row.label === "Usable hosts")!.value).toBe("340282366920938463463374607431768211456");
    expect(rows.at(-1)!.value).toBe("Unspecified");
    expect(subnetRows({ ...v4, kind: "future" }).at(-1)!.value).toBe("Reserved");
  });

  it("copies the typed address and prefix, then one line per row", () => {
    expect(subnetCopyText({ ...v4, wildcard: null, maskBinary: null, class: null, broadcast: null }).split("\n")).toEqual([
      "192.168.1.10/24", "Network: 192.168.1.0/24", "First host: 192.168.1.1", "Last host: 192.168.1.254",
      "Usable hosts: 254", "Addresses: 256", "Mask: 255.255.255.0", "Type: Private (LAN)",
    ]);
  });

  it.each([
    [{ ...v4, prefix: 24 }, 25],
    [{ ...v4, prefix: 32 }, 32],
    [{ ...v6all, prefix: 128 }, 128],
    [{ ...v6all, prefix: 64 }, 65],
  ])("sets the split field one longer, within range", (info, prefix) => expect(nextPrefix(info)).toBe(prefix));

  it.each([
    ["26", 26],
    ["0", 0],
    ["255", 255],
    ["300", null],
    ["-1", null],
    ["ab", null],
    ["", null],
  ])("reads a split field of %j as %j", (text, value) => expect(readSplitPrefix(text)).toBe(value));
});

describe("the subnet view", () => {
  const mounted = useMountedRoot();
  let native: FakeNative;
  let root: HTMLDivElement;
  beforeEach(() => {
    native = mounted.native();
    root = mounted.root();
  });
  const field = () => root.querySelector<HTMLInputElement>('input[type="text"]')!;
  const type = (input: HTMLInputElement, value: string) => act(() => {
    input.value = value;
    input.dispatchEvent(new Event("input", { bubbles: true }));
  });
  const click = (name: string) => act(() => {
    [...root.querySelectorAll("button")].find((b) => b.textContent?.trim() === name)!.click();
  });

  it.each([
    [{ localIp: "192.168.1.20", prefix: 24, gateway: "192.168.1.1", dns: [] }, false, "192.168.1.20/24"],
    [{ localIp: "fe80::1", prefix: 64, gateway: "", dns: [] }, false, ""],
    [null, false, ""],
    [{ localIp: "192.168.1.20", prefix: 24, gateway: "192.168.1.1", dns: [] }, true, "10.0.0.1/8"],
  ])("prefills %j (typed first: %s) as %j", async (network, typedFirst, expected) => {
    act(() => render(<SubnetTool />, root));
    if (typedFirst) type(field(), "10.0.0.1/8");
    native.call("tool_lan_network").resolve(network);
    await act(settle);
    expect(field().value).toBe(expected);
  });

  it("refuses a split prefix out of range without asking, and shows the native split", async () => {
    act(() => render(<SubnetTool />, root));
    type(field(), "192.168.1.10/24");
    click("Calculate");
    expect(native.call("tool_subnet_calc").args).toEqual({ input: "192.168.1.10/24" });
    native.call("tool_subnet_calc").resolve(v4);
    await act(settle);
    const split = root.querySelector<HTMLInputElement>('input[type="number"]')!;
    expect(split.value).toBe("25");
    type(split, "300");
    click("Split");
    expect(native.commands()).not.toContain("tool_subnet_split");
    expect(root.querySelector(".tool-error")!.textContent).toContain("The new prefix must be longer");
    type(split, "26");
    click("Split");
    expect(native.call("tool_subnet_split").args).toEqual({ input: "192.168.1.0/24", newPrefix: 26 });
    native.call("tool_subnet_split").resolve({ rows: ["192.168.1.0/26", "192.168.1.64/26"], total: 4, truncated: true });
    await act(settle);
    expect(root.querySelector(".tool-note")!.textContent).toBe("4 subnets in all; the first 2 are shown.");
  });

  it("shows a failed calculation's text and drops the result", async () => {
    act(() => render(<SubnetTool />, root));
    type(field(), "10.0.0.1 255.0.255.0");
    click("Calculate");
    native.call("tool_subnet_calc").reject("bad_mask");
    await act(settle);
    expect(root.querySelector(".tool-error")!.textContent).toBe("That mask is not valid (its 1 bits must all come first).");
    expect(root.querySelector(".tool-card")).toBeNull();
  });
});
