// A tab of the real program without a display keeps its connection while it only listens, and
// comes back by itself after the connection drops. The program runs with a short idle time for
// its sockets (a setting for tests) so that pings must keep the tab connected within seconds.
import { describe, expect, it } from "vitest";
import { useLiveProgram } from "./program";

const program = process.env.VESSA_BIN;
const IDLE_MS = 2000;

// Installed before the page's scripts: keeps every WebSocket the page opens, when it last sent
// something, and how many metrics events each one brought.
function watchSockets(): void {
  const Native = window.WebSocket;
  const seen = { sockets: [] as WebSocket[], lastSent: [] as number[], metrics: [] as number[] };
  (window as unknown as { __sockets: typeof seen }).__sockets = seen;
  window.WebSocket = class extends Native {
    constructor(url: string | URL, protocols?: string | string[]) {
      super(url, protocols);
      const index = seen.sockets.length;
      seen.sockets.push(this);
      seen.lastSent.push(performance.now());
      seen.metrics.push(0);
      this.addEventListener("message", (event) => {
        const message = JSON.parse(String(event.data)) as { kind?: string; event?: string };
        if (message.kind === "event" && message.event === "vessa:metrics-update") seen.metrics[index] += 1;
      });
    }
    send(data: string | ArrayBufferLike | Blob | ArrayBufferView) {
      seen.lastSent[seen.sockets.indexOf(this)] = performance.now();
      super.send(data);
    }
  } as typeof WebSocket;
}

interface SocketState {
  count: number;
  open: boolean[];
  silentMs: number[];
  metrics: number[];
}

describe.skipIf(!program)("a tab's connection to the program without a display", () => {
  const live = useLiveProgram(program!, { VESSA_HEADLESS_TEST_IDLE_MS: String(IDLE_MS) });

  it("stays open while a view only listens, and resumes after a drop without a reload", async () => {
    const page = await live.browser().newPage();
    await page.addInitScript(watchSockets);
    let loads = 0;
    page.on("load", () => (loads += 1));
    await page.goto(live.running().urlFor("widget"));
    await page.waitForSelector("#root > .root-frame");
    const state = () =>
      page.evaluate((): SocketState => {
        const seen = (window as unknown as { __sockets: { sockets: WebSocket[]; lastSent: number[]; metrics: number[] } }).__sockets;
        return {
          count: seen.sockets.length,
          open: seen.sockets.map((socket) => socket.readyState === WebSocket.OPEN),
          silentMs: seen.lastSent.map((at) => performance.now() - at),
          metrics: seen.metrics.slice(),
        };
      });

    // The widget only listens to the metrics (the main dashboard also polls every few seconds). It
    // sends nothing for well past the idle time, yet its one socket stays open: the program pinged
    // it and the browser answered.
    await expect
      .poll(async () => {
        const now = await state();
        return now.count === 1 && now.open[0] && now.silentMs[0] > 2.5 * IDLE_MS;
      }, { interval: 250 })
      .toBe(true);
    expect((await state()).metrics[0]).toBeGreaterThan(0);

    // The connection drops; the shim opens a new one and the view's own listener is registered
    // on it again: metrics events arrive on the new socket, and the view shows them.
    await page.evaluate(() => (window as unknown as { __sockets: { sockets: WebSocket[] } }).__sockets.sockets[0].close());
    await expect.poll(async () => (await state()).count).toBeGreaterThanOrEqual(2);
    await expect.poll(async () => (await state()).metrics[1]).toBeGreaterThan(2);
    const after = await state();
    expect(after.open[1]).toBe(true);
    expect(after.count).toBe(2);
    // Commands work again on the new connection, and the page was never loaded again.
    const mode = await page.evaluate(() =>
      (window as unknown as { __VESSA__: { invoke(c: string): Promise<unknown> } }).__VESSA__.invoke("get_ping_mode"),
    );
    expect(typeof mode).toBe("string");
    expect(loads).toBe(1);
    await page.close();
  });
});
