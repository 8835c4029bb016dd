import { afterEach, describe, expect, it } from "vitest";
import { newRequestId } from "./android-ping";
import { setPlatform } from "./platform";
import { startToolRun } from "./tool-run";
import { settle, useMode } from "../test-support/fake-native";

afterEach(() => setPlatform(undefined));

const encode = (message: object) => btoa(String.fromCharCode(...new TextEncoder().encode(JSON.stringify(message))));
const deliver = (message: object) =>
  (globalThis as unknown as { __vessaNativePing: (text: string) => void }).__vessaNativePing(encode(message));

describe("manual ping in the Android shell", () => {
  it("starts through the host object and reports its messages", async () => {
    const started: unknown[][] = [];
    const stopped: string[] = [];
    useMode("android-shell", {
      getNetworkInfo: () => null,
      getPublicIp: () => null,
      startPing: (...args) => started.push(args),
      stopPing: (id) => stopped.push(id),
    });
    const seen: string[] = [];
    const run = startToolRun("ping", { host: "example.test", count: 3, intervalMs: 500 }, {
      onStarted: (ip) => seen.push(`started ${ip}`),
      onProgress: (probe) => seen.push(`probe ${probe.sequence} ${probe.latencyMs}`),
      onError: (text) => seen.push(`error ${text}`),
      onFinished: ({ cancelled }) => seen.push(`finished ${cancelled}`),
    });
    const [requestId, host, count, interval] = started[0] as [string, string, number, number];
    expect([host, count, interval]).toEqual(["example.test", 3, 500]);
    expect(requestId).toMatch(/^ping-\d+-[0-9a-z]+$/);
    deliver({ requestId: "ping-other", type: "started", resolvedIp: "203.0.113.9" });
    deliver({ requestId, type: "started", resolvedIp: "192.0.2.4" });
    deliver({ requestId, type: "progress", sequence: 1, timestampMs: 5, latencyMs: 12.5 });
    run.stop();
    deliver({ requestId, type: "finished", cancelled: true });
    deliver({ requestId, type: "progress", sequence: 2, timestampMs: 6, latencyMs: 1 });
    await settle();
    expect(stopped).toEqual([requestId]);
    expect(seen).toEqual(["started 192.0.2.4", "probe 1 12.5", "finished true"]);
  });

  it("a message of any other type is a failure with its text", () => {
    let requestId = "";
    useMode("android-shell", {
      getNetworkInfo: () => null,
      getPublicIp: () => null,
      startPing: (id) => (requestId = id),
      stopPing() {},
    });
    const seen: string[] = [];
    startToolRun("ping", { host: "x", count: 1, intervalMs: 1 }, {
      onProgress: () => seen.push("probe"),
      onError: (text) => seen.push(`error ${text}`),
      onFinished: ({ cancelled }) => seen.push(`finished ${cancelled}`),
    });
    deliver({ requestId, type: "error", message: "Couldn't resolve x" });
    expect(seen).toEqual(["error Couldn't resolve x", "finished false"]);
  });

  it("request ids are ping-, the time in milliseconds and a base-36 tail", () => {
    expect(newRequestId(1700000000000)).toMatch(/^ping-1700000000000-[0-9a-z]+$/);
  });
});
