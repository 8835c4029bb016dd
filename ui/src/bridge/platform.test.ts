import { describe, expect, it } from "vitest";
import { detectPlatform } from "./platform";

const bridge = (label?: string) => ({ label, invoke: async () => null, listen: async () => () => undefined, channel: () => "" });
const android = { getNetworkInfo: () => null, getPublicIp: () => null, startPing() {}, stopPing() {} };

describe("run mode", () => {
  it.each([
    [{ __VESSA__: bridge("widget") }, "desktop", "widget"],
    [{ __VESSA__: bridge() }, "desktop", "main"],
    [{ __VESSA__: bridge("overlay"), Native: android }, "desktop", "overlay"],
    [{ Native: android }, "android-shell", "main"],
    [{}, "browser", "main"],
    [{ __VESSA__: { label: "widget" } }, "browser", "main"],
  ])("%j runs as %s with label %s", (host, mode, label) => {
    const detected = detectPlatform(host);
    expect(detected.mode).toBe(mode);
    expect(detected.label).toBe(label);
    expect(detected.transport !== null).toBe(mode === "desktop");
  });
});
