import { afterEach, describe, expect, it } from "vitest";
import { listenTo, onMetricsUpdate, onSettingsChanged, onWidgetSettingsChanged } from "./events";
import { setPlatform } from "./platform";
import { settle, useDesktop, useMode } from "../test-support/fake-native";

afterEach(() => setPlatform(undefined));

describe("event subscriptions", () => {
  it("hands back the release function at once and delivers payloads once registered", async () => {
    const native = useDesktop();
    const seen: unknown[] = [];
    const release = onWidgetSettingsChanged((settings) => seen.push(settings));
    await settle();
    native.emit("widget:settings-changed", { enabled: true });
    release();
    native.emit("widget:settings-changed", { enabled: false });
    expect(seen).toEqual([{ enabled: true }]);
    expect(native.listenerCount("widget:settings-changed")).toBe(0);
  });

  it("a release that comes before the registration has finished still removes the listener", async () => {
    const native = useDesktop();
    native.autoRegister = false;
    const seen: unknown[] = [];
    const subscription = listenTo("vessa:diagnose-progress", (progress) => seen.push(progress));
    subscription.release();
    native.registerListeners();
    await subscription.ready;
    native.emit("vessa:diagnose-progress", { check: "link" });
    expect(seen).toEqual([]);
    expect(native.listenerCount("vessa:diagnose-progress")).toBe(0);
  });

  it.each(["browser", "android-shell"] as const)("metrics and settings subscriptions do nothing in %s mode", (mode) => {
    useMode(mode);
    const releaseMetrics = onMetricsUpdate(() => undefined);
    const releaseSettings = onSettingsChanged(() => undefined);
    expect(() => {
      releaseMetrics();
      releaseSettings();
    }).not.toThrow();
  });
});
