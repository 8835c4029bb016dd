// The page shim of a browser tab (the program's desktop/app/page_shim/ parts, run here as the
// program serves them) against a stand-in WebSocket: reconnection after a drop, its pauses, the
// listeners it registers again and what becomes of calls and streams meanwhile.
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { NativePageBridge } from "./transport";

// The tests run in ui/.
const parts = join(process.cwd(), "..", "desktop", "app", "page_shim");
// page_shim.cpp puts the build's values between the parts.
const script = [
  readFileSync(join(parts, "websocket.js"), "utf8"),
  'const build = Object.freeze({ version: "0.9.98", makerOrigin: null });',
  readFileSync(join(parts, "common.js"), "utf8"),
].join("\n");

interface Sent {
  id: number;
  cmd: string;
  args: Record<string, unknown>;
  channels: number[];
}

class FakeSocket {
  onopen: (() => void) | null = null;
  onclose: (() => void) | null = null;
  onmessage: ((event: { data: string }) => void) | null = null;
  readonly sent: Sent[] = [];
  constructor(readonly url: string) {}
  send(text: string) {
    this.sent.push(JSON.parse(text) as Sent);
  }
  accept() {
    this.onopen?.();
  }
  drop() {
    this.onclose?.();
  }
  deliver(message: object) {
    this.onmessage?.({ data: JSON.stringify(message) });
  }
  answer(call: Sent, value: unknown = null) {
    this.deliver({ kind: "reply", id: call.id, ok: true, value });
  }
  // The last call of that command sent on this socket.
  call(command: string): Sent {
    const found = this.sent.filter((sent) => sent.cmd === command).at(-1);
    if (!found) throw new Error(`${command} was not sent`);
    return found;
  }
}

function loadShim() {
  const sockets: FakeSocket[] = [];
  const Socket = class extends FakeSocket {
    constructor(url: string) {
      super(url);
      sockets.push(this);
    }
  };
  const page: Record<string, unknown> = { open: () => undefined };
  const document = { addEventListener: () => undefined };
  const location = { search: "?label=widget&token=ab%2Bc", host: "127.0.0.1:4000", protocol: "http:" };
  new Function("window", "document", "location", "WebSocket", `"use strict";\n${script}`)(page, document, location, Socket);
  return { bridge: page.__VESSA__ as NativePageBridge, sockets, last: () => sockets[sockets.length - 1] };
}

const settle = () => vi.advanceTimersByTimeAsync(0);

beforeEach(() => {
  vi.useFakeTimers();
});

afterEach(() => {
  vi.useRealTimers();
});

describe("the browser tab's page shim", () => {
  it("opens the socket again at the same address, pausing 0.5 s doubling to 10 s, short again after a connection that lasted", async () => {
    const { sockets, last } = loadShim();
    expect(sockets[0].url).toBe("ws://127.0.0.1:4000/__vessa__/socket?label=widget&token=ab%2Bc");
    sockets[0].accept();
    sockets[0].drop();
    // Each failed attempt doubles the pause before the next.
    for (const pause of [500, 1000, 2000, 4000, 8000, 10_000, 10_000]) {
      const before = sockets.length;
      await vi.advanceTimersByTimeAsync(pause - 1);
      expect(sockets.length).toBe(before);
      await vi.advanceTimersByTimeAsync(1);
      expect(sockets.length).toBe(before + 1);
      expect(last().url).toBe(sockets[0].url);
      last().drop();
    }
    await vi.advanceTimersByTimeAsync(10_000);
    // This one works for a while, so the next drop retries quickly again.
    last().accept();
    await vi.advanceTimersByTimeAsync(10_000);
    const before = sockets.length;
    last().drop();
    await vi.advanceTimersByTimeAsync(500);
    expect(sockets.length).toBe(before + 1);
  });

  it("registers every listener again on the new connection, under the same numbers, before other calls", async () => {
    const { bridge, sockets, last } = loadShim();
    sockets[0].accept();
    const metrics: unknown[] = [];
    const listening = bridge.listen("vessa:metrics-update", (payload) => metrics.push(payload));
    const released = bridge.listen("widget:settings-changed", () => undefined);
    sockets[0].answer(sockets[0].sent[0]);
    sockets[0].answer(sockets[0].sent[1]);
    await listening;
    (await released)();
    expect(sockets[0].call("plugin:event|unlisten").args).toEqual({ event: "widget:settings-changed", eventId: 2 });

    sockets[0].drop();
    const later = bridge.invoke("get_settings");
    await vi.advanceTimersByTimeAsync(500);
    last().accept();
    expect(last().sent.map((sent) => [sent.cmd, sent.args])).toEqual([
      ["plugin:event|listen", { event: "vessa:metrics-update", handler: 1 }],
      ["get_settings", {}],
    ]);
    last().answer(last().call("get_settings"), { ok: 1 });
    await expect(later).resolves.toEqual({ ok: 1 });
    last().deliver({ kind: "event", event: "vessa:metrics-update", payload: { score: 90 } });
    expect(metrics).toEqual([{ score: 90 }]);
  });

  it("calls in flight at the drop fail at once; calls without a connection wait for one, but not for ever", async () => {
    const { bridge, sockets, last } = loadShim();
    // Before the first connection too, a call waits for it.
    const first = bridge.invoke("get_ping_mode");
    sockets[0].accept();
    sockets[0].answer(sockets[0].call("get_ping_mode"), "icmp");
    await expect(first).resolves.toBe("icmp");

    const lost = bridge.invoke("run_speed_test", { bytes: null });
    const lostError = lost.catch((error: unknown) => error);
    sockets[0].drop();
    await expect(lostError).resolves.toBe("Vessa is not connected");

    // The program stays away: every attempt fails, and after its wait the call gives up.
    const waiting = bridge.invoke("get_settings");
    const waitingError = waiting.catch((error: unknown) => error);
    let settled = false;
    void waitingError.then(() => (settled = true));
    for (let second = 0; second < 14; second += 1) {
      await vi.advanceTimersByTimeAsync(1000);
      last().drop();
    }
    expect(settled).toBe(false);
    await vi.advanceTimersByTimeAsync(1000);
    await expect(waitingError).resolves.toBe("Vessa is not connected");
    expect(sockets.every((socket) => socket.sent.every((sent) => sent.cmd !== "get_settings"))).toBe(true);
  });

  it("a stream running at the drop ends with an error message; a channel not handed over stays", async () => {
    const { bridge, sockets, last } = loadShim();
    sockets[0].accept();
    const running: unknown[] = [];
    const unused: unknown[] = [];
    const reference = bridge.channel((message) => running.push(message));
    const spare = bridge.channel((message) => unused.push(message));
    const started = bridge.invoke("tool_mtr_start", { host: "h", onEvent: reference });
    expect(sockets[0].call("tool_mtr_start").channels).toEqual([1]);
    sockets[0].answer(sockets[0].call("tool_mtr_start"), 3);
    await started;
    sockets[0].deliver({ kind: "channel", channel: 1, index: 0, message: { event: "started" } });

    sockets[0].drop();
    expect(running).toEqual([{ event: "started" }, { event: "error", code: "Vessa is not connected" }]);
    await vi.advanceTimersByTimeAsync(500);
    last().accept();
    // The ended channel is gone; the spare one can still carry a stream.
    last().deliver({ kind: "channel", channel: 1, index: 1, message: { event: "finished" } });
    expect(running).toHaveLength(2);
    void bridge.invoke("tool_mtu_start", { host: "h", onEvent: spare });
    expect(last().call("tool_mtu_start").channels).toEqual([2]);
    last().deliver({ kind: "channel", channel: 2, index: 0, message: { event: "done" } });
    expect(unused).toEqual([{ event: "done" }]);
    await settle();
  });
});
