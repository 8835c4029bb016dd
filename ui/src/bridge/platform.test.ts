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

describe("the program's build", () => {
  it.each([
    [{ version: "0.9.98", makerOrigin: "https://tavrin.app" }, { version: "0.9.98", makerOrigin: "https://tavrin.app" }],
    [{ version: "1.0.0", makerOrigin: null }, { version: "1.0.0", makerOrigin: null }],
    // Only an https origin counts: no plain http, no path, nothing that is not a text.
    [{ version: "1.0.0", makerOrigin: "http://tavrin.app" }, { version: "1.0.0", makerOrigin: null }],
    [{ version: "1.0.0", makerOrigin: "https://tavrin.app/x" }, { version: "1.0.0", makerOrigin: null }],
    [{ version: 1, makerOrigin: 2 }, { version: "", makerOrigin: null }],
    [undefined, { version: "", makerOrigin: null }],
  ])("%j reads as %j", (given, read) => {
    expect(detectPlatform({ __VESSA__: { ...bridge("main"), build: given } }).transport?.build).toEqual(read);
  });
});
