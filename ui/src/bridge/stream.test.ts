import { afterEach, describe, expect, it } from "vitest";
import { setPlatform } from "./platform";
import { startToolStream } from "./stream";
import { settle, useDesktop, useMode } from "../test-support/fake-native";
import type { StreamMessage } from "./types";

afterEach(() => setPlatform(undefined));

describe("tool streams", () => {
  it("passes a fresh channel as onEvent and delivers its messages in order", async () => {
    const native = useDesktop();
    const seen: StreamMessage[] = [];
    startToolStream("tool_mtr_start", { host: "example.test" }, (message) => seen.push(message));
    await settle();
    const call = native.call("tool_mtr_start");
    expect(call.args).toEqual({ host: "example.test", onEvent: "__CHANNEL__:1" });
    const channel = native.channels.get("__CHANNEL__:1")!;
    channel({ event: "started", target: "192.0.2.1" });
    channel({ event: "update" });
    call.resolve(1);
    expect(seen.map((message) => message.event)).toEqual(["started", "update"]);
  });

  it.each([
    [{ event: "done" }, true],
    [{ event: "finished" }, true],
    [{ event: "error", code: "cannot_resolve" }, true],
    [{ event: "error", error: "socket" }, false],
    [{ event: "update" }, false],
  ])("the channel is dropped after %j: %s", async (last, ends) => {
    const native = useDesktop();
    const seen: StreamMessage[] = [];
    startToolStream("tool_mtr_start", { host: "h" }, (message) => seen.push(message));
    await settle();
    native.call("tool_mtr_start").resolve(1);
    native.channels.get("__CHANNEL__:1")!(last);
    expect(seen).toEqual([last]);
    expect(native.channels.has("__CHANNEL__:1")).toBe(!ends);
  });

  it("stop waits for the start answer and then stops the stream by its id", async () => {
    const native = useDesktop();
    const stop = startToolStream("tool_mtu_start", { host: "h" }, () => undefined);
    stop();
    await settle();
    expect(native.commands()).toEqual(["tool_mtu_start"]);
    native.call("tool_mtu_start").resolve(42);
    await settle();
    expect(native.commands()).toEqual(["tool_mtu_start", "tool_stream_stop"]);
    expect(native.call("tool_stream_stop").args).toEqual({ id: 42 });
  });

  it("a failed start sends one error message with the failure's text and stops nothing", async () => {
    const native = useDesktop();
    const seen: StreamMessage[] = [];
    const stop = startToolStream("tool_mtr_start", { onEvent: "x" }, (message) => seen.push(message));
    await settle();
    native.call("tool_mtr_start").reject("invalid args `host` for command `tool_mtr_start`: missing");
    stop();
    await settle();
    expect(seen).toEqual([{ event: "error", code: "invalid args `host` for command `tool_mtr_start`: missing" }]);
    expect(native.commands()).toEqual(["tool_mtr_start"]);
    expect(native.channels.size).toBe(0);
  });

  it("without the desktop app the handler gets one error message", async () => {
    useMode("browser");
    const seen: StreamMessage[] = [];
    startToolStream("tool_portscan_start", { host: "h", preset: "web", custom: "" }, (message) => seen.push(message));
    await settle();
    expect(seen).toHaveLength(1);
    expect(seen[0].event).toBe("error");
  });
});
