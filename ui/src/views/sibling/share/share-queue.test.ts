import { beforeEach, describe, expect, it } from "vitest";
import { readShareQueue, writeShareQueue } from "../../../bridge/storage";
import { NoNativeSideError } from "../../../bridge/platform";
import {
  afterRunShare, countSharePrompt, enqueueReport, resetShareState, sendShareQueue, setShareConsent, shareHoldResult,
  shareNotice, shareQueue, type ShareApi,
} from "./share-queue";

// A sending side that answers each report as the test says, and records what it was sent.
function fakeApi(answer: (report: Record<string, unknown>) => Promise<unknown> = async () => ({ id: "r", host: "h" })) {
  const sent: unknown[] = [];
  const previews: unknown[] = [];
  const api: ShareApi = {
    sharePreview: async (run) => {
      previews.push(run);
      return { built: run.id ?? "hold" };
    },
    shareSend: async (report) => {
      sent.push(report);
      return answer(report);
    },
  };
  return { api, sent, previews };
}

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

beforeEach(() => {
  localStorage.clear();
  resetShareState();
});

describe("share queue", () => {
  it("keeps the newest 50 while sending fails, and keeps them all on a failure of the service", async () => {
    const { api, sent } = fakeApi(() => Promise.reject(new Error("https://reports.example: connection refused")));
    writeShareQueue(Array.from({ length: 50 }, (_, n) => ({ n })));
    await enqueueReport(api, { n: 50 });
    expect(shareQueue().map((report) => report.n)).toEqual(Array.from({ length: 50 }, (_, n) => n + 1));
    expect(sent).toEqual([{ n: 1 }]);
    expect(shareNotice()).toBeNull();
  });

  it("sends a report queued during a sending in that same sending, each once, oldest first", async () => {
    let release!: () => void;
    const first = new Promise<void>((resolve) => (release = resolve));
    const { api, sent } = fakeApi(async (report) => {
      if (report.n === 1) await first;
      return { id: "x", host: "h" };
    });
    writeShareQueue([{ n: 1 }]);
    const sending = sendShareQueue(api);
    await flush();
    const second = enqueueReport(api, { n: 2 });
    expect(second).toBe(sending);
    release();
    await sending;
    expect(sent).toEqual([{ n: 1 }, { n: 2 }]);
    expect(shareQueue()).toEqual([]);
  });

  it("drops a report the native side refuses, says so, and sends the next", async () => {
    const { api, sent } = fakeApi(async (report) => {
      if (report.n === 1) throw new Error("not a report day: 2026-13-01");
      return { id: "x", host: "h" };
    });
    writeShareQueue([{ n: 1 }, { n: 2 }]);
    await sendShareQueue(api);
    expect(sent).toEqual([{ n: 1 }, { n: 2 }]);
    expect(shareQueue()).toEqual([]);
    expect(shareNotice()).toEqual({ kind: "dropped", error: "not a report day: 2026-13-01" });
  });

  it.each([
    ["a lost link to the native side", "Vessa is not connected"],
    ["no native side at all", new NoNativeSideError("share_send")],
    ["an unreachable service", new Error("https://reports.example: Connection refused")],
    ["a service that answered badly", "unexpected answer from https://reports.example: not JSON"],
  ])("keeps the queue as it is after %s", async (_, failure) => {
    const { api } = fakeApi(() => Promise.reject(failure));
    writeShareQueue([{ n: 1 }, { n: 2 }]);
    await sendShareQueue(api);
    expect(shareQueue()).toEqual([{ n: 1 }, { n: 2 }]);
    expect(shareNotice()).toBeNull();
  });

  it("keeps the queue and says so when the build has no report service", async () => {
    const { api } = fakeApi(() => Promise.reject("no report host"));
    writeShareQueue([{ n: 1 }]);
    await sendShareQueue(api);
    expect(shareQueue()).toEqual([{ n: 1 }]);
    expect(shareNotice()).toEqual({ kind: "noService" });
  });

  it("reads a malformed queue as empty and skips entries that are not reports", () => {
    localStorage.setItem("ks.shareQueue", "{not json");
    expect(shareQueue()).toEqual([]);
    localStorage.setItem("ks.shareQueue", JSON.stringify([1, "x", null, [], { n: 1 }]));
    expect(shareQueue()).toEqual([{ n: 1 }]);
  });

  it("empties the queue when sharing is turned off, not when it is turned on", () => {
    writeShareQueue([{ n: 1 }]);
    setShareConsent(true);
    expect(readShareQueue()).toHaveLength(1);
    setShareConsent(false);
    expect(readShareQueue()).toEqual([]);
    expect(localStorage.getItem("ks.autoShare")).toBe("0");
  });

  it("counts the prompts, reading a bad count as 0", () => {
    localStorage.setItem("ks.shareAsked", "-4");
    expect(countSharePrompt()).toBe(0);
    expect(countSharePrompt()).toBe(1);
    expect(localStorage.getItem("ks.shareAsked")).toBe("2");
  });
});

describe("what a run shares", () => {
  const run = {
    id: "1700000000000",
    sites: [{ site: "a.example", category: "news" }, { site: "mine.example", category: "custom" }],
    results: [
      { site: "a.example", verdict: "ok", hold: { code: "cut_after_time" } },
      { site: "mine.example", verdict: "ok", hold: { code: "hold_ok" } },
    ],
  };

  it("asks after a run only with sharing off, and shares it with sharing on", async () => {
    const { api, previews } = fakeApi();
    expect(afterRunShare(api, run)).toBe(false);
    setShareConsent(false);
    expect(afterRunShare(api, run)).toBe(true);
    expect(afterRunShare(api, { ...run, local: true })).toBe(false);
    expect(afterRunShare(api, { ...run, results: [] })).toBe(false);
    // A stopped run is only part of its list: never offered.
    expect(afterRunShare(api, { ...run, stopped: true })).toBe(false);
    expect(previews).toEqual([]);
    setShareConsent(true);
    expect(afterRunShare(api, { ...run, stopped: true })).toBe(false);
    await flush();
    expect(previews).toEqual([]);
    expect(afterRunShare(api, run)).toBe(false);
    await flush();
    expect(previews).toEqual([{ ...run, app: "vessa" }]);
  });

  it("shares a single hold result only with consent, not for the user's own sites or a hold-only run", async () => {
    const { api, previews } = fakeApi();
    await shareHoldResult(api, run, "a.example");
    expect(previews).toEqual([]);
    setShareConsent(true);
    await shareHoldResult(api, run, "mine.example");
    await shareHoldResult(api, { ...run, local: true }, "a.example");
    expect(previews).toEqual([]);
    await shareHoldResult(api, run, "a.example");
    expect(previews).toEqual([{ ...run, app: "vessa", results: [run.results[0]], holdOnly: true }]);
  });
});
