// The speed test card against a recording native side: the size comes from the settings, one run
// at a time, the figures are rounded as the dashboard rounds rates, and a failure keeps the last
// result with its text under the button.
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { render } from "preact";
import { act } from "preact/test-utils";
import { setPlatform } from "../../bridge/platform";
import { settle, useDesktop, type FakeNative } from "../../test-support/fake-native";
import { SpeedTestCard } from "./SpeedTestCard";

let native: FakeNative;
let root: HTMLDivElement;

beforeEach(() => {
  native = useDesktop("main");
  root = document.createElement("div");
  document.body.append(root);
  act(() => render(<SpeedTestCard />, root));
});

afterEach(() => {
  act(() => render(null, root));
  root.remove();
  setPlatform(undefined);
});

const runButton = () => root.querySelector<HTMLButtonElement>(".speed-run")!;
const figure = (which: string) => root.querySelector(`[data-figure="${which}"]`)!.textContent;
const chosen = () => [...root.querySelectorAll('[role="radio"][aria-checked="true"]')].map((b) => b.textContent);
const runs = () => native.calls.filter((call) => call.command === "run_speed_test");

describe("speed test card", () => {
  it("starts with 25 MB, takes the settings' size, and a run sends it", async () => {
    expect(chosen()).toEqual(["25 MB"]);
    expect([...root.querySelectorAll('[role="radio"]')].map((b) => b.textContent)).toEqual(["10 MB", "25 MB", "50 MB", "90 MB"]);
    native.call("get_settings").resolve({ speedTestBytes: 90_000_000 });
    await act(settle);
    expect(chosen()).toEqual(["90 MB"]);
    act(() => runButton().click());
    expect(runs().map((call) => call.args)).toEqual([{ bytes: 90_000_000 }]);
  });

  it("a size outside the four is still sent, with no segment chosen; a failed settings read keeps 25 MB", async () => {
    native.call("get_settings").resolve({ speedTestBytes: 5_000_000 });
    await act(settle);
    expect(chosen()).toEqual([]);
    act(() => runButton().click());
    expect(runs()[0].args).toEqual({ bytes: 5_000_000 });

    act(() => render(null, root));
    native.calls.length = 0;
    act(() => render(<SpeedTestCard />, root));
    native.call("get_settings").reject({ code: "internal" });
    await act(settle);
    expect(chosen()).toEqual(["25 MB"]);
  });

  it("two quick presses start one test; while it runs the sizes and the button are disabled", async () => {
    act(() => {
      runButton().click();
      runButton().click();
    });
    expect(runs()).toHaveLength(1);
    expect(runButton().disabled).toBe(true);
    expect(runButton().textContent).toBe("Testing…");
    expect([...root.querySelectorAll<HTMLButtonElement>('[role="radio"]')].every((b) => b.disabled)).toBe(true);
    expect(root.querySelectorAll(".speed-chip-running")).toHaveLength(2);
    runs()[0].resolve({ downloadMbps: 123.45, uploadMbps: 9.87, timestampMs: 1 });
    await act(settle);
    expect(figure("download")).toBe("123");
    expect(figure("upload")).toBe("9.9");
    expect(runButton().disabled).toBe(false);
    expect(runButton().textContent).toBe("Run Speed Test");
  });

  it("a failure shows its text under the button and keeps the last result until the next run", async () => {
    expect(figure("download")).toBe("\u2014");
    act(() => runButton().click());
    runs()[0].resolve({ downloadMbps: 48.2, uploadMbps: 10, timestampMs: 1 });
    await act(settle);
    native.calls.length = 0;
    act(() => runButton().click());
    runs()[0].reject({ code: "speed_test_rejected", detail: "403" });
    await act(settle);
    expect(root.querySelector('[role="alert"]')!.textContent).toBe("The speed test server refused the request (403).");
    expect(figure("download")).toBe("48.2");
    expect(figure("upload")).toBe("10.0");
    native.calls.length = 0;
    act(() => runButton().click());
    expect(root.querySelector('[role="alert"]')).toBeNull();
  });
});
