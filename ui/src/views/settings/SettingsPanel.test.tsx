// The settings panel against a recording native side: a save re-reads the settings and writes
// only the user's edits, and a new target never takes an id in use.
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { render } from "preact";
import { act } from "preact/test-utils";
import { setPlatform } from "../../bridge/platform";
import type { AppSettings } from "../../bridge/types";
import { settle, useDesktop, type FakeNative } from "../../test-support/fake-native";
import { SettingsPanel } from "./SettingsPanel";

let native: FakeNative;
let root: HTMLDivElement;
let saved = 0;

const opened: AppSettings = {
  customTargets: [],
  speedTestBytes: 25_000_000,
  hiddenGroups: [],
  overlay: { enabled: false, opacity: 0.85, targetId: "wan" },
  widget: { enabled: true, pinned: true, launchAsWidget: false, opacity: 0.92 },
  scoreCriteria: { mode: "standard", custom: { pingGoodMs: 150, pingBadMs: 300, jitterGoodMs: 30, lossGoodPct: 2 } },
  internetCheck: null,
};

beforeEach(async () => {
  native = useDesktop("main");
  root = document.createElement("div");
  document.body.append(root);
  saved = 0;
  act(() => render(<SettingsPanel open close={() => undefined} onSaved={() => saved++} />, root));
  native.call("get_settings").resolve(structuredClone(opened));
  native.call("get_service_targets").resolve([{ id: "cloudflare", label: "Cloudflare", group: "Public DNS" }]);
  await act(settle);
});

afterEach(() => {
  act(() => render(null, root));
  root.remove();
  setPlatform(undefined);
});

const button = (name: string) =>
  [...root.querySelectorAll("button")].find((b) => b.textContent?.trim() === name || b.getAttribute("aria-label") === name)!;

function type(placeholder: string, value: string) {
  const input = root.querySelector<HTMLInputElement>(`input[placeholder^="${placeholder}"]`)!;
  input.value = value;
  input.dispatchEvent(new Event("input", { bubbles: true }));
}

describe("settings panel", () => {
  it("a save keeps a widget change made elsewhere while the panel was open", async () => {
    act(() => button("Games").click());
    act(() => {
      type("Name", "Cloudflare");
      type("Host", " 10.0.0.9 ");
    });
    act(() => button("Add Target").click());
    native.calls.length = 0;
    act(() => button("Save Settings").click());
    await act(settle);
    // The panel reads the settings as they are now: another window unpinned the widget meanwhile.
    native.call("get_settings").resolve({ ...structuredClone(opened), widget: { ...opened.widget, pinned: false }, speedTestBytes: 90_000_000 });
    await act(settle);
    const written = native.call("update_settings").args.settings as AppSettings;
    expect(written.widget.pinned).toBe(false);
    expect(written.speedTestBytes).toBe(90_000_000);
    expect(written.hiddenGroups).toEqual(["Games"]);
    expect(written.customTargets).toEqual([
      { id: "cloudflare-2", label: "Cloudflare", host: "10.0.0.9", custom: true, group: "Public DNS", probeMethod: "auto" },
    ]);
    native.call("update_settings").resolve(null);
    await act(settle);
    expect(saved).toBe(1);
  });

  it("an overlay change is sent at once, whole", async () => {
    const select = [...root.querySelectorAll("select")].find((s) => s.querySelector('option[value="gateway"]'))!;
    act(() => {
      select.value = "gateway";
      select.dispatchEvent(new Event("change", { bubbles: true }));
    });
    expect(native.call("update_overlay_settings").args.overlay).toEqual({ enabled: false, opacity: 0.85, targetId: "gateway" });
  });

  it("adding without a host shows the error and adds nothing", () => {
    act(() => type("Name", "Box"));
    act(() => button("Add Target").click());
    expect(root.textContent).toContain("Enter both a name and a host or IP address.");
    expect(root.textContent).toContain("No custom targets yet.");
  });
});
